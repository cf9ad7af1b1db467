// Snapshot routing: market groups, their quote chains and the fallbacks, and the live quote of the
// last bar.

#include <algorithm>

#include "providers/crypto/crypto_client.hpp"
#include "providers/demo.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_support.hpp"
#include "providers/router/state_access.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"
#include "util/text.hpp"

namespace providers::router {

using provider::ProviderError;
using Codes = std::vector<std::string>;
using Quotes = std::vector<models::Snapshot>;

namespace {

// Within this age repeated overlays of one code reuse the cached quote instead of asking the
// services again.
constexpr std::chrono::seconds kOverlayMaxAge{30};

// Collects the answer block by block.
class Collector {
 public:
  // The code is copied into `live_codes` before the quote is moved, because the move may leave its
  // `thscode` empty.
  void add(Quotes quotes, bool live) {
    for (models::Snapshot& quote : quotes) {
      if (live) batch_.live_codes.insert(quote.thscode);
      batch_.snapshots.push_back(std::move(quote));
    }
  }
  SnapshotBatch& batch() { return batch_; }

 private:
  SnapshotBatch batch_;
};

// Removes from `pending` every code that a returned quote answers (byte for byte).
void retain_unanswered(Codes& pending, const Quotes& answered) {
  // The set holds views into `answered`, so callers must run this before they move those quotes
  // into the collector. Repeated codes go together: pending A, A, B with an answer for A leaves
  // only B.
  std::unordered_set<std::string_view> got;
  for (const models::Snapshot& quote : answered) got.insert(quote.thscode);
  std::erase_if(pending, [&](const std::string& code) { return got.contains(code); });
}

// One health-gated attempt of `provider` under `scope`: none when cooling down; the quotes, or
// the error text after recording it when it counts against health. A success, also an empty one,
// is recorded.
template <typename Fetch>
std::optional<util::Result<Quotes>> gated_attempt(health::ProviderHealth& health, std::string_view provider,
                                                  std::string_view scope, Fetch&& fetch) {
  // An empty optional means that no request was made, which callers can tell apart from a failed
  // request.
  if (!health.is_available_scoped(provider, scope)) return std::nullopt;
  const detail::Attempt attempt(health);
  util::Result<Quotes> result = fetch();
  // The result carries only an error text, so the text is classified again to decide whether the
  // failure counts.
  if (result.ok()) {
    health.record_success_scoped(provider, scope, attempt.elapsed_ms());
  } else if (ProviderError::from_message(result.error()).counts_against_health()) {
    health.record_failure_scoped(provider, scope, result.error());
  }
  return result;
}

struct Groups {
  Codes crypto, sina_global, cn, hk, us;
};

// Puts each code into exactly one group, unchanged and in request order. The order of the tests
// matters: the Hong Kong test takes whatever Tencent can map once the A-share codes are gone, and
// US receives everything left over.
Groups sort_into_groups(const Codes& codes) {
  Groups groups;
  for (const std::string& code : codes) {
    // Trimming and upper-casing serve the test only: " btc.crypto" lands in the crypto group with
    // its blank and lower case intact.
    if (util::ends_with(util::ascii_upper(util::trim(code)), ".CRYPTO")) {
      groups.crypto.push_back(code);
    } else if (sina_global::is_sina_global_symbol(code)) {
      groups.sina_global.push_back(code);
    } else if (tickflow::is_cn_symbol(code)) {
      groups.cn.push_back(code);
    } else if (tencent::TencentQuoteClient::to_tencent_code(code)) {
      groups.hk.push_back(code);
    } else {
      groups.us.push_back(code);
    }
  }
  return groups;
}

// The client receives the health record itself, so there is no gate here. Codes it does not answer
// are simply absent from the batch, as no other source follows.
void route_crypto(app::AppState& state, const Codes& codes, Collector& out) {
  if (codes.empty()) return;
  auto quotes = state.crypto->fetch_snapshots(codes, detail::health_of(state));
  if (!quotes.ok()) return detail::log_line("crypto snapshots failed: ", quotes.error());
  out.add(std::move(*quotes), true);
}

void route_sina_global(app::AppState& state, const Codes& codes, Collector& out) {
  if (codes.empty()) return;
  auto quotes = state.sina_global->fetch_snapshots(codes, detail::health_of(state));
  if (!quotes.ok()) return detail::log_line("sina global snapshots failed: ", quotes.error());
  out.add(std::move(*quotes), true);
}

// Each step asks only for what the earlier ones left in `pending`. For A, B and C, if Fuyao
// answers A and Tencent answers B, TickFlow is asked for C alone, and demo data covers C if that
// fails too.
void route_cn(app::AppState& state, const Codes& codes, const std::string& key, std::int64_t now_ms, Collector& out) {
  if (codes.empty()) return;
  health::ProviderHealth& health = detail::health_of(state);
  Codes pending = codes;
  struct Step {
    std::string_view provider;
    bool live;
    const char* failure_line;
  };
  // Runs one step. A cooling or failed service leaves `pending` as it was, so the next step asks
  // for the same codes. The `fetch` lambdas read `pending` by reference and therefore see the
  // codes still open at the time of the call.
  auto run = [&](const Step& step, auto&& fetch) {
    auto result = gated_attempt(health, step.provider, "cn", fetch);
    if (!result) return;
    if (!result->ok()) return detail::log_line(step.failure_line, result->error());
    retain_unanswered(pending, **result);
    out.add(std::move(**result), step.live);
  };
  if (!key.empty()) {
    run({"fuyao", true, "fuyao snapshots failed, falling back to free real-time source: "},
        [&] { return state.fuyao->fetch_snapshots(key, pending); });
  }
  if (!pending.empty()) {
    run({"tencent", true, "tencent CN snapshots failed, falling back to tickflow EOD: "},
        [&] { return state.tencent->fetch_snapshots(pending); });
  }
  if (!pending.empty()) {
    run({"tickflow", false, "tickflow CN EOD snapshots failed: "},
        [&] { return state.tickflow->fetch_eod_snapshots(pending); });
  }
  if (!pending.empty()) out.add(generate_demo_snapshots(pending, now_ms), false);
}

// `us` is taken by value because it is whittled down in place, while `hk` is copied into
// `hk_pending`. Failures here are recorded by the gate but not logged.
void route_overseas(app::AppState& state, const Codes& hk, Codes us, bool allow_fallback, std::int64_t now_ms,
                    Collector& out) {
  if (hk.empty() && us.empty()) return;
  health::ProviderHealth& health = detail::health_of(state);
  Codes hk_pending;
  if (!hk.empty()) {
    auto result = gated_attempt(health, "tencent", "hk", [&] { return state.tencent->fetch_snapshots(hk); });
    // Filled whatever the outcome, so a cooling or failed Tencent passes all Hong Kong codes on to
    // Yahoo.
    hk_pending = hk;
    if (result && result->ok()) {
      retain_unanswered(hk_pending, **result);
      out.add(std::move(**result), true);
    }
  }
  if (!us.empty()) {
    auto result = gated_attempt(health, "yahoo", "us", [&] { return state.yahoo->fetch_snapshots(us); });
    if (result && result->ok()) {
      retain_unanswered(us, **result);
      out.add(std::move(**result), true);
    }
  }
  if (!hk_pending.empty()) {
    // Yahoo's health is kept under "hk" here and under "us" above, so the two uses are gated
    // separately.
    auto result = gated_attempt(health, "yahoo", "hk", [&] { return state.yahoo->fetch_snapshots(hk_pending); });
    if (result && result->ok()) {
      retain_unanswered(hk_pending, **result);
      out.add(std::move(**result), true);
    }
  }
  Codes leftovers = std::move(hk_pending);
  leftovers.insert(leftovers.end(), us.begin(), us.end());
  // Without fallbacks the codes still open end here and are missing from the batch.
  if (leftovers.empty() || !allow_fallback) return;
  // One scope serves the Hong Kong leftovers too.
  auto result = gated_attempt(health, "tickflow", "us", [&] { return state.tickflow->fetch_eod_snapshots(leftovers); });
  if (result && result->ok()) {
    retain_unanswered(leftovers, **result);
    out.add(std::move(**result), false);
  }
  if (!leftovers.empty()) out.add(generate_demo_snapshots(leftovers, now_ms), false);
}

}  // namespace

util::Result<SnapshotBatch> MarketDataRouter::get_snapshots(app::AppState& state, const Codes& thscodes,
                                                            bool allow_fallback) {
  // Returns before the settings are read, so an empty request cannot fail.
  if (thscodes.empty()) return SnapshotBatch{};
  auto key = detail::read_fuyao_key(state);
  // The key is checked before any group is routed, so a failed read never discards quotes already
  // fetched.
  if (!key.ok()) return util::make_error(key.error());
  const std::int64_t now_ms = detail::now_ms(state);
  Groups groups = sort_into_groups(thscodes);
  Collector out;
  route_crypto(state, groups.crypto, out);
  route_sina_global(state, groups.sina_global, out);
  route_cn(state, groups.cn, *key, now_ms, out);
  route_overseas(state, groups.hk, std::move(groups.us), allow_fallback, now_ms, out);
  // The batch also holds end-of-day and demo quotes; `live_codes` goes along to tell the real-time
  // ones apart. This must come before the batch is moved out.
  state.cache_live_snapshots(out.batch().snapshots, out.batch().live_codes);
  return std::move(out.batch());
}

std::optional<models::Snapshot> MarketDataRouter::overlay_live_snapshot(app::AppState& state,
                                                                        const std::string& thscode) {
  if (auto cached = state.get_fresh_live_snapshot(thscode, kOverlayMaxAge)) return cached;
  auto fetched = get_snapshots(state, {thscode}, false);
  if (!fetched.ok()) return std::nullopt;
  for (models::Snapshot& quote : fetched->snapshots) {
    // The `live_codes` test is needed although fallbacks are off: an A-share code may still come
    // back with an end-of-day or demo quote, which must not become the live last bar.
    if (quote.thscode == thscode && fetched->live_codes.contains(quote.thscode)) return std::move(quote);
  }
  return std::nullopt;
}

}  // namespace providers::router
