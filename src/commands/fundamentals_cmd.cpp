/*
 * Answers a code's fundamentals by passing the stored key and the state's client to the Fuyao
 * fetch, or an empty overview when either is lacking.
 */
#include "commands/fundamentals_cmd.hpp"

#include "commands/settings_view.hpp"
#include "commands/state_access.hpp"
#include "providers/fuyao/fundamentals.hpp"
#include "util/text.hpp"

namespace commands {

Reply get_fundamental_overview(Call& call) {
  auto thscode = call.args.text("thscode");
  if (!thscode) return error_of(thscode);
  // A key that cannot be read counts as no key.
  auto stored = storage_of(call).get_kv(std::string(kApiKeySetting));
  const std::string key = stored ? util::trimmed(stored->value_or("")) : std::string();
  const auto& client = call.state->fuyao;
  // A missing client gets the same answer as a missing key, which also makes the dereference of
  // `client` below valid.
  if (key.empty() || !client) {
    models::FundamentalOverview empty;
    empty.thscode = *thscode;
    empty.note = std::string(kNoKeyOverviewNote);
    return json_reply(empty);
  }
  return json_reply(providers::fuyao::fetch_fundamental_overview(*client, key, *thscode, *call.state->clock));
}

}  // namespace commands
