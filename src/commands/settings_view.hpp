#pragma once
// The settings view: what the page reads of the settings in app_kv. It never carries the data
// key itself, only whether one is set and a masked preview. Pure functions, any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace commands {

// Setting keys of app_kv.
inline constexpr std::string_view kApiKeySetting = "fuyao_api_key";
inline constexpr std::string_view kThemeSetting = "theme";
inline constexpr std::string_view kDefaultSymbolSetting = "default_symbol";
inline constexpr std::string_view kColorSchemeSetting = "color_scheme";
inline constexpr std::string_view kFavoriteToolsSetting = "favorite_tools";
inline constexpr std::string_view kWebhookSetting = "alert_webhook_url";
inline constexpr std::string_view kPolicySetting = "data_source_policy";

struct SettingsView {
  bool has_api_key = false;
  std::string api_key_preview;
  std::string theme;
  std::string default_symbol;
  std::string color_scheme;
  std::vector<std::string> favorite_tools;
  std::string alert_webhook_url;
  std::string data_source_policy;
};

// Reads one setting: its text, none when the row is absent, or the storage error text.
using SettingReader = std::function<util::Result<std::optional<std::string>>(std::string_view key)>;

// Reads the seven settings in the order fuyao_api_key, theme, default_symbol, color_scheme,
// favorite_tools, alert_webhook_url, data_source_policy (one read each) and derives the view. The
// first failing read is the answer; no partial view is given.
util::Result<SettingsView> load_settings_view(const SettingReader& read);

// The view as a JSON object text, keys in field order.
std::string settings_view_json(const SettingsView& view);

// Masked preview of a (trimmed) key, counted in characters: empty for an empty key; the mask of
// eight bullets for a key of fewer than twelve characters; for a longer one the mask followed by
// the last four characters, so at least eight characters always stay hidden and never more than
// the last four show.
std::string build_api_key_preview(std::string_view key);

// True when `key` holds a control character (U+0000..U+001F, U+007F..U+009F).
bool has_control_character(std::string_view key);

// "rectangle", "text_note", "price_range", "horizontal_line", "fib_retracement", "trend_line".
std::vector<std::string> default_favorite_tools();

// The stored favourite tools: the list of a JSON array of texts; the default list for no row, a
// text that is not such a list, or an empty list.
std::vector<std::string> read_favorite_tools(const std::optional<std::string>& stored);

// Compact JSON text of a list of texts: ["a","b"].
std::string favorite_tools_json(const std::vector<std::string>& tools);

// "fuyao_first" when the trimmed text is exactly that, else "auto".
std::string normalize_data_source_policy(std::string_view stored);
std::string default_data_source_policy();

}  // namespace commands
