/*
 * Answers the chart's event badges by handing the stored key and the shared client to the fetch,
 * once local checks have shown that a request makes sense.
 */
#include "commands/chart_events_cmd.hpp"

#include "commands/settings_view.hpp"
#include "commands/state_access.hpp"
#include "providers/fuyao/chart_events.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "util/text.hpp"

namespace commands {

Reply get_chart_events(Call& call) {
  auto thscode = call.args.text("thscode");
  if (!thscode) return error_of(thscode);
  auto stored = storage_of(call).get_kv(std::string(kApiKeySetting));
  if (!stored) return error_of(stored);
  // A key that was never stored and one made only of blanks both become an empty string here, so a
  // single test covers both.
  const std::string key = util::trimmed(stored->value_or(""));
  const auto& client = call.state->fuyao;
  // The client pointer is tested here because the next line dereferences it.
  if (key.empty() || !providers::tickflow::is_cn_symbol(*thscode) || !client) return std::string("[]");
  return json_reply(providers::fuyao::fetch_chart_events(*client, key, *thscode));
}

}  // namespace commands
