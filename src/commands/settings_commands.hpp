#pragma once
// The settings commands over app_kv. Synchronous bodies (main thread). Nothing is cached: every
// answer reads the table again, so a view answered by a save already shows the value written.
//
//   get_config              ()                  -> SettingsView
//   save_api_key            (apiKey)            -> SettingsView; stores the key trimmed (empty
//                           means no key); a key holding a control character is refused with
//                           kApiKeyControlText and nothing happens; after a successful write:
//                           resets the health entry "fuyao" (the scoped "fuyao:<scope>" entries
//                           stay), empties the candle cache, raises monitor_wake, in this order
//   save_alert_webhook      (webhookUrl)        -> SettingsView; stores the URL trimmed
//   save_data_source_policy (policy)            -> SettingsView; stores "fuyao_first" or "auto";
//                           then empties the candle cache and raises monitor_wake
//   save_color_scheme       (colorScheme)       -> null; "cn" for exactly "cn", else "intl"
//   save_theme              (theme)             -> null; "dark" for exactly "dark", else "light"
//   save_favorite_tools     (tools: [text])     -> null; the list as compact JSON text
// A failed write answers the storage error text and has no further effect; a failed read of the
// view answers that read's error text (the value written stays written).

#include "commands/call.hpp"

namespace app {
struct AppState;
}

namespace commands {

inline constexpr const char* kApiKeyControlText = "API Key 不能包含控制字符";

Reply get_config(Call& call);
Reply save_api_key(Call& call);
Reply save_alert_webhook(Call& call);
Reply save_data_source_policy(Call& call);
Reply save_color_scheme(Call& call);
Reply save_theme(Call& call);
Reply save_favorite_tools(Call& call);

// The settings view as JSON text, read from the state's storage, or the first read's error text.
Reply load_app_config(app::AppState& state);

}  // namespace commands
