#include "commands/settings_commands.hpp"

#include "commands/settings_view.hpp"
#include "commands/state_access.hpp"
#include "util/text.hpp"

namespace commands {

namespace {

// Stores one setting; null when done, else the storage error text.
Reply store_setting(Call& call, std::string_view key, const std::string& value) {
  return null_or_error(storage_of(call).set_kv(std::string(key), value));
}

// Stores one setting and answers the settings view read back after it.
Reply store_and_view(Call& call, std::string_view key, const std::string& value) {
  auto stored = storage_of(call).set_kv(std::string(key), value);
  if (!stored) return error_of(stored);
  return load_app_config(*call.state);
}

// What a new key or policy changes for the market data: cached series were fetched under the old
// one, and the monitor should poll with the new one at once.
void refresh_market_data(app::AppState& state) {
  state.clear_candle_cache();
  state.monitor_wake.raise();
}

}  // namespace

Reply load_app_config(app::AppState& state) {
  storage::Storage& storage = *state.storage;
  auto view = load_settings_view(
      [&storage](std::string_view key) { return storage.get_kv(std::string(key)); });
  if (!view) return error_of(view);
  return settings_view_json(*view);
}

Reply get_config(Call& call) { return load_app_config(*call.state); }

Reply save_api_key(Call& call) {
  auto api_key = call.args.text("apiKey");
  if (!api_key) return error_of(api_key);
  const std::string key = util::trimmed(*api_key);
  if (has_control_character(key)) return util::make_error(kApiKeyControlText);
  auto stored = storage_of(call).set_kv(std::string(kApiKeySetting), key);
  if (!stored) return error_of(stored);
  if (auto* health = health_of(call)) health->reset("fuyao");
  refresh_market_data(*call.state);
  return load_app_config(*call.state);
}

Reply save_alert_webhook(Call& call) {
  auto url = call.args.text("webhookUrl");
  if (!url) return error_of(url);
  return store_and_view(call, kWebhookSetting, util::trimmed(*url));
}

Reply save_data_source_policy(Call& call) {
  auto policy = call.args.text("policy");
  if (!policy) return error_of(policy);
  auto stored = storage_of(call).set_kv(std::string(kPolicySetting),
                                        normalize_data_source_policy(*policy));
  if (!stored) return error_of(stored);
  refresh_market_data(*call.state);
  return load_app_config(*call.state);
}

Reply save_color_scheme(Call& call) {
  auto scheme = call.args.text("colorScheme");
  if (!scheme) return error_of(scheme);
  return store_setting(call, kColorSchemeSetting, *scheme == "cn" ? "cn" : "intl");
}

Reply save_theme(Call& call) {
  auto theme = call.args.text("theme");
  if (!theme) return error_of(theme);
  return store_setting(call, kThemeSetting, *theme == "dark" ? "dark" : "light");
}

Reply save_favorite_tools(Call& call) {
  auto tools = call.args.text_list("tools");
  if (!tools) return error_of(tools);
  return store_setting(call, kFavoriteToolsSetting, favorite_tools_json(*tools));
}

}  // namespace commands
