/*
 * Each body turns one page call into one storage call and answers JSON, `null` or the text of the
 * step that failed.
 */
#include "commands/alert_commands.hpp"

#include "commands/state_access.hpp"
#include "models/arg_reader.hpp"

namespace commands {

Reply get_alerts(Call& call) { return json_or_error(storage_of(call).get_alerts()); }

Reply upsert_alert(Call& call) {
  auto alert = call.args.value<models::AlertRecord>("alert", models::read_alert);
  if (!alert) return error_of(alert);
  auto stored = storage_of(call).upsert_alert(*alert);
  if (!stored) return error_of(stored);
  // Comes after the save, so a monitor woken by it finds the new alert already stored.
  if (alert->enabled) call.state->monitor_wake.raise();
  return null_reply();
}

Reply delete_alert(Call& call) {
  return write_by_text(call, "id", [](storage::Storage& s, const std::string& id) {
    return s.delete_alert(id);
  });
}

}  // namespace commands
