#pragma once
// `get_chart_events`: the dividend and earnings badges of one A-share or fund code, from the keyed
// Fuyao data service. Asynchronous command body (async pool); blocks for two concurrent requests.
//
// Argument `thscode` (text). Answers a JSON list of models::ChartEvent, `[]` without a request when
// the stored "fuyao_api_key" is blank or the code is not ".SH", ".SZ" or ".BJ" (trimmed, case
// ignored). The code goes to the service exactly as received. Rejects only with the storage error
// text of reading the key; failed service requests just contribute no badges.

#include "commands/call.hpp"

namespace commands {

Reply get_chart_events(Call& call);

}  // namespace commands
