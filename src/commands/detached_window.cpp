/*
 * Turns the page's request for a detached tab into a new application window.
 * open_detached_tab_window reads the arguments and the wall clock, plan_detached_window checks the
 * key and works out the whole WindowSpec without touching the shell, and the application handle
 * then creates the window. The one piece of shared state is the atomic behind the labels, so
 * concurrent calls can plan windows without a lock.
 */
#include "commands/detached_window.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "util/text.hpp"

namespace commands {
namespace {

constexpr std::string_view kKeyPrefix = "fuyao_detached_tab_";
constexpr std::string_view kFailure = "创建独立标签窗口失败: ";

bool is_base36(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// Works on bytes, not characters: a space becomes "%20" and a three-byte UTF-8 character three
// escapes. The unsigned type matters, as a negative char would index kHex out of range.
std::string percent_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::atomic<std::int64_t> g_last_label_ms{0};

}  // namespace

bool is_tab_storage_key(std::string_view key) {
  if (key.substr(0, kKeyPrefix.size()) != kKeyPrefix) return false;
  std::string_view rest = key.substr(kKeyPrefix.size());
  // The first underscore ends the stamp. In "fuyao_detached_tab_lx2k9a0b_4f7qz" the stamp is
  // "lx2k9a0b" and the rest "4f7qz"; a further underscore would land in the rest and fail the
  // base-36 check.
  auto sep = rest.find('_');
  if (sep == std::string_view::npos || sep == 0 || sep > 13) return false;  // 13 digits reach year 5188
  std::string_view stamp = rest.substr(0, sep);
  std::string_view random = rest.substr(sep + 1);
  return random.size() == 5 && std::all_of(stamp.begin(), stamp.end(), is_base36) &&
         std::all_of(random.begin(), random.end(), is_base36);
}

std::string next_detached_window_label(std::int64_t now_ms) {
  std::int64_t last = g_last_label_ms.load();
  std::int64_t chosen;
  do {
    // A failed exchange reloads `last`, so the choice is made afresh. Calls at 1000, 1000 and then
    // 900 after a clock step back yield 1000, 1001 and 1002.
    chosen = std::max(now_ms, last + 1);
  } while (!g_last_label_ms.compare_exchange_weak(last, chosen));
  return "tab-win-" + std::to_string(chosen);
}

util::Result<shell::WindowSpec> plan_detached_window(const DetachedWindowArgs& args, std::int64_t now_ms) {
  if (!is_tab_storage_key(args.tab_storage_key)) {
    return util::make_error(std::string(kFailure) + "标签存储键格式无效");
  }
  shell::WindowSpec spec;
  spec.label = next_detached_window_label(now_ms);
  spec.url = "index.html?detachedTabKey=" + percent_encode(args.tab_storage_key);
  spec.title = util::is_blank(args.title) ? std::string(kProductTitle) : args.title;
  // The minimum is applied before rounding: 800 becomes 960, 1100.6 becomes 1101, and an absent
  // width 1280.
  spec.width = args.width ? static_cast<int>(std::lround(std::max(*args.width, 960.0))) : 1280;
  spec.height = args.height ? static_cast<int>(std::lround(std::max(*args.height, 600.0))) : 820;
  spec.min_width = 960;
  spec.min_height = 600;
  // A position needs both coordinates, finite; otherwise it stays unset. Negative values are
  // raised to 0, so (-20, 35.4) gives (0, 35).
  if (args.x && args.y && std::isfinite(*args.x) && std::isfinite(*args.y)) {
    spec.x = static_cast<int>(std::lround(std::max(*args.x, 0.0)));
    spec.y = static_cast<int>(std::lround(std::max(*args.y, 0.0)));
  }
  spec.focus = true;
  return spec;
}

Reply open_detached_tab_window(Call& call) {
  DetachedWindowArgs args;
  auto key = call.args.text("tabStorageKey");
  if (!key) return error_of(key);
  auto title = call.args.text("title");
  if (!title) return error_of(title);
  // The two arrays run in parallel and must keep the same order, which also decides whose error is
  // answered first.
  std::optional<double>* numbers[] = {&args.x, &args.y, &args.width, &args.height};
  const char* names[] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    auto n = call.args.optional_number(names[i]);
    if (!n) return error_of(n);
    *numbers[i] = *n;
  }
  args.tab_storage_key = std::move(*key);
  args.title = std::move(*title);

  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  auto spec = plan_detached_window(args, now);
  if (!spec) return error_of(spec);
  if (!call.app) return util::make_error(std::string(kFailure) + "no application handle");
  auto created = call.app->create_window(*spec);
  if (!created) return util::make_error(std::string(kFailure) + created.error());
  return nlohmann::json(spec->label).dump();
}

}  // namespace commands
