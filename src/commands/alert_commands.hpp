#pragma once
// The alert commands. Synchronous bodies (main thread); one storage operation each. The monitor
// reads the alerts afresh at every poll; saving an enabled alert wakes it so the alert is
// evaluated at once.
//
//   get_alerts   ()                     -> [AlertRecord], newest created_at first
//   upsert_alert (alert: AlertRecord)   -> null; an update keeps the stored created_at; after a
//                successful save of an enabled alert AppState::monitor_wake is raised (never on
//                failure, never for a disabled alert)
//   delete_alert (id)                   -> null

#include "commands/call.hpp"

namespace commands {

Reply get_alerts(Call& call);
Reply upsert_alert(Call& call);
Reply delete_alert(Call& call);

}  // namespace commands
