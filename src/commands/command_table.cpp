/*
 * Binds each command name to its body in one constant array, which the lookup scans from the top.
 * Callers get views and pointers into that array, so nothing is copied or freed and a found row
 * stays valid for the life of the program. The kind in a row only describes where the body is to
 * run; acting on it is left to whoever dispatches the call.
 */
#include "commands/command_table.hpp"

#include <array>

#include "commands/alert_commands.hpp"
#include "commands/candle_commands.hpp"
#include "commands/chart_context_commands.hpp"
#include "commands/chart_events_cmd.hpp"
#include "commands/compute_commands.hpp"
#include "commands/connection_tests.hpp"
#include "commands/detached_window.hpp"
#include "commands/drawing_commands.hpp"
#include "commands/fundamentals_cmd.hpp"
#include "commands/health_commands.hpp"
#include "commands/paging_commands.hpp"
#include "commands/poll_commands.hpp"
#include "commands/record_commands.hpp"
#include "commands/search_cmd.hpp"
#include "commands/settings_commands.hpp"
#include "commands/snapshot_commands.hpp"
#include "commands/watchlist_commands.hpp"

namespace commands {

namespace {

// Short aliases keep each row of the table on one line.
constexpr Kind S = Kind::sync;
constexpr Kind A = Kind::async;
// Marks bodies that start as async tasks and make the hop to the blocking pool themselves through
// compute::run_worker; the table entry does not move the work.
constexpr Kind W = Kind::async_worker;

// Rows whose body is `nullptr` are answered with command_not_built_text until their module puts
// its body here.
constexpr std::array<CommandEntry, 49> kCommands{{
    // Settings, provider health, chart context and windows.
    {"get_config", S, get_config},
    {"save_api_key", S, save_api_key},
    {"save_alert_webhook", S, save_alert_webhook},
    {"save_data_source_policy", S, save_data_source_policy},
    {"save_color_scheme", S, save_color_scheme},
    {"save_theme", S, save_theme},
    {"save_favorite_tools", S, save_favorite_tools},
    {"get_provider_health", S, get_provider_health},
    {"reset_provider_health", S, reset_provider_health},
    {"set_chart_context", S, set_chart_context},
    {"set_active_symbol", S, set_active_symbol},
    {"open_detached_tab_window", A, open_detached_tab_window, /*needs_state=*/false},
    // Candles, computation and market data.
    {"get_candles", A, get_candles},
    {"load_more_candles", A, load_more_candles},
    {"compute_indicators", W, compute_indicators},
    {"compute_drawing_analytics", W, compute_drawing_analytics},
    {"transform_candles", W, transform_candles},
    {"get_snapshots", A, get_snapshots},
    {"poll_snapshots_now", A, poll_snapshots_now},
    {"search_tickers", A, search_tickers},
    {"get_chart_events", A, get_chart_events},
    {"get_fundamental_overview", A, get_fundamental_overview},
    // Connection tests.
    {"test_fuyao_connection", A, test_fuyao_connection},
    {"test_alert_webhook", A, test_alert_webhook},
    {"test_tencent_connection", A, test_tencent_connection},
    {"test_tickflow_connection", A, test_tickflow_connection},
    {"test_crypto_connection", A, test_crypto_connection},
    {"test_sina_global_connection", A, test_sina_global_connection},
    // Records.
    {"get_watchlist", S, get_watchlist},
    {"save_watchlist", S, save_watchlist},
    {"get_drawings", S, get_drawings},
    {"upsert_drawing", S, upsert_drawing},
    {"delete_drawing", S, delete_drawing},
    {"clear_drawings", S, clear_drawings},
    {"replace_drawings", S, replace_drawings},
    {"get_alerts", S, get_alerts},
    {"upsert_alert", S, upsert_alert},
    {"delete_alert", S, delete_alert},
    {"get_pine_scripts", S, get_pine_scripts},
    {"upsert_pine_script", S, upsert_pine_script},
    {"delete_pine_script", S, delete_pine_script},
    {"get_layouts", S, get_layouts},
    {"upsert_layout", S, upsert_layout},
    {"delete_layout", S, delete_layout},
    {"get_positions", S, get_positions},
    {"upsert_position", S, upsert_position},
    {"delete_position", S, delete_position},
    {"get_symbol_note", S, get_symbol_note},
    {"save_symbol_note", S, save_symbol_note},
}};

}  // namespace

// The array length is written out as 49 and has to follow the rows. One row too many does not
// compile, but one too few does: the last entry would then be value-initialised, with an empty
// name and a null body, and would show up in this span.
std::span<const CommandEntry> command_table() { return kCommands; }

// Compares names one by one and stops at the first match, so a duplicate further down would be
// unreachable; the present names are all distinct. Null means the name is unknown, which differs
// from a row found with a null body, so a caller has to test both before calling. An empty name
// matches no row and gives null.
const CommandEntry* find_command(std::string_view name) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Appending the view uses its stored length, so the name need not be null-terminated. For
// "get_layouts" the text is "command get_layouts is not built into this program".
std::string command_not_built_text(std::string_view name) {
  std::string text = "command ";
  text.append(name).append(" is not built into this program");
  return text;
}

}  // namespace commands
