/*
 * Turns raw setting texts into the view the page reads, and prepares texts for storing. Loading
 * goes through a caller-supplied reader, so nothing here touches storage itself; the raw values
 * are then trimmed, normalized or replaced by defaults, and the view is written out as JSON.
 * Policy and favourite tools each have one normalizing or parsing function, so odd stored text
 * falls back to a default instead of failing the load.
 */
#include "commands/settings_view.hpp"

#include <nlohmann/json.hpp>

#include "models/json_writer.hpp"
#include "util/text.hpp"

namespace commands {

namespace {

// The mask has a fixed length, so the preview does not reveal how long the key is.
constexpr std::string_view kBullets = "••••••••";
constexpr std::size_t kShownTail = 4;
constexpr std::size_t kHiddenAtLeast = 8;

// Byte length of the UTF-8 sequence that starts with `lead`; invalid lead bytes count as one
// character of their own.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Start offsets of the characters of `text`.
std::vector<std::size_t> character_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    std::size_t length = sequence_length(static_cast<unsigned char>(text[at]));
    std::size_t end = at + 1;
    // Takes only real continuation bytes, so a broken sequence ends early and the next byte starts
    // a new character. For the bytes E4 B8 41 the expected length is 3, but 41 stops the loop,
    // giving starts 0 and 2. The end is at least one past the start, so the outer loop always
    // advances.
    while (end < at + length && end < text.size() &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      ++end;
    }
    at = end;
  }
  return starts;
}

}  // namespace

util::Result<SettingsView> load_settings_view(const SettingReader& read) {
  auto api_key = read(kApiKeySetting);
  if (!api_key) return util::make_error(api_key.error());
  auto theme = read(kThemeSetting);
  if (!theme) return util::make_error(theme.error());
  auto default_symbol = read(kDefaultSymbolSetting);
  if (!default_symbol) return util::make_error(default_symbol.error());
  auto color_scheme = read(kColorSchemeSetting);
  if (!color_scheme) return util::make_error(color_scheme.error());
  auto favorite_tools = read(kFavoriteToolsSetting);
  if (!favorite_tools) return util::make_error(favorite_tools.error());
  auto webhook = read(kWebhookSetting);
  if (!webhook) return util::make_error(webhook.error());
  auto policy = read(kPolicySetting);
  if (!policy) return util::make_error(policy.error());

  SettingsView view;
  view.theme = theme->value_or("light");
  view.default_symbol = default_symbol->value_or("300750.SZ");
  // An absent row is an empty optional and so never equals "cn"; it gives "intl", as does any
  // other text, "CN" included.
  view.color_scheme = *color_scheme == std::optional<std::string>("cn") ? "cn" : "intl";
  view.favorite_tools = read_favorite_tools(*favorite_tools);
  view.alert_webhook_url = webhook->has_value() ? util::trimmed(**webhook) : std::string();
  view.data_source_policy = policy->has_value() ? normalize_data_source_policy(**policy)
                                                : default_data_source_policy();
  // Trimmed again on reading, so a stored text of blanks counts as no key. The flag and the
  // preview both come from this one text and cannot disagree.
  const std::string key = api_key->has_value() ? util::trimmed(**api_key) : std::string();
  view.has_api_key = !key.empty();
  view.api_key_preview = build_api_key_preview(key);
  return view;
}

std::string settings_view_json(const SettingsView& view) {
  models::JsonWriter w(256);
  w.begin_object();
  w.member("has_api_key", view.has_api_key);
  w.member("api_key_preview", view.api_key_preview);
  w.member("theme", view.theme);
  w.member("default_symbol", view.default_symbol);
  w.member("color_scheme", view.color_scheme);
  w.key("favorite_tools");
  w.begin_array();
  for (const std::string& tool : view.favorite_tools) w.string(tool);
  w.end_array();
  w.member("alert_webhook_url", view.alert_webhook_url);
  w.member("data_source_policy", view.data_source_policy);
  w.end_object();
  return std::move(w).take();
}

std::string build_api_key_preview(std::string_view key) {
  if (key.empty()) return std::string();
  const std::vector<std::size_t> starts = character_starts(key);
  std::string preview(kBullets);
  // With 12 characters the tail starts at character 8, leaving 8 hidden; with 11 only the mask is
  // returned. Cutting at a character's start offset keeps a multi-byte character whole.
  if (starts.size() >= kHiddenAtLeast + kShownTail) {
    preview.append(key.substr(starts[starts.size() - kShownTail]));
  }
  return preview;
}

bool has_control_character(std::string_view key) {
  for (std::size_t at = 0; at < key.size(); ++at) {
    const auto byte = static_cast<unsigned char>(key[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (byte == 0xC2 && at + 1 < key.size()) {
      // Only the second byte separates control characters from printable ones here: C2 85 is
      // refused, while C2 A0, the no-break space, passes.
      const auto next = static_cast<unsigned char>(key[at + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::vector<std::string> default_favorite_tools() {
  return {"rectangle", "text_note", "price_range", "horizontal_line", "fib_retracement",
          "trend_line"};
}

std::vector<std::string> read_favorite_tools(const std::optional<std::string>& stored) {
  if (!stored) return default_favorite_tools();
  // With exceptions off, malformed text yields a discarded value, which is not an array and so
  // takes the default path below.
  const nlohmann::json parsed = nlohmann::json::parse(*stored, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array() || parsed.empty()) return default_favorite_tools();
  std::vector<std::string> tools;
  tools.reserve(parsed.size());
  for (const nlohmann::json& tool : parsed) {
    // One entry that is not text drops the whole list, not just that entry: ["a",1] gives the
    // defaults.
    if (!tool.is_string()) return default_favorite_tools();
    tools.push_back(tool.get<std::string>());
  }
  return tools;
}

std::string favorite_tools_json(const std::vector<std::string>& tools) {
  models::JsonWriter w;
  w.begin_array();
  for (const std::string& tool : tools) w.string(tool);
  w.end_array();
  return std::move(w).take();
}

std::string normalize_data_source_policy(std::string_view stored) {
  return util::trim(stored) == "fuyao_first" ? "fuyao_first" : default_data_source_policy();
}

std::string default_data_source_policy() { return "auto"; }

}  // namespace commands
