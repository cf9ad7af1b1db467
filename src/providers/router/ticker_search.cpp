// Ticker search routing: built-in lists, local and TickFlow catalogues, online searches, demo list.

#include <unordered_set>

#include "providers/crypto/listings.hpp"
#include "providers/demo.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/router/router_support.hpp"
#include "providers/router/state_access.hpp"
#include "providers/search/search_ranking.hpp"
#include "providers/sina_global/catalogue.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"
#include "util/text.hpp"

namespace providers::router {

using provider::ProviderError;
using Tickers = std::vector<models::TickerInfo>;

namespace {

// Caps both the local catalogue search and the TickFlow search.
constexpr std::uint64_t kCatalogueLimit = 40;
// The storage group under which entries from TickFlow, Yahoo and Fuyao searches are all saved.
constexpr const char* kOnlineGroup = "ONLINE";
// Search health is recorded under its own scope, apart from the market scopes of the quote
// requests.
constexpr std::string_view kScope = "search";

// One health-gated online source: the entries, or none when cooling down or failed (a failure is
// recorded when it counts against health and always written to standard error).
template <typename Fetch>
std::optional<Tickers> ask_source(health::ProviderHealth& health, std::string_view provider, const char* failure_line,
                                  Fetch&& fetch) {
  // Cooling down is silent. An empty list, by contrast, is recorded as a success and returned, so
  // callers test for emptiness themselves.
  if (!health.is_available_scoped(provider, kScope)) return std::nullopt;
  const detail::Attempt attempt(health);
  util::Result<Tickers> found = fetch();
  if (!found.ok()) {
    if (ProviderError::from_message(found.error()).counts_against_health()) {
      health.record_failure_scoped(provider, kScope, found.error());
    }
    detail::log_line(failure_line, found.error());
    return std::nullopt;
  }
  health.record_success_scoped(provider, kScope, attempt.elapsed_ms());
  return std::move(*found);
}

// Digits and Chinese text give false: "600519" and "茅台" have no ASCII letter, "AAPL" has.
bool has_ascii_letter(std::string_view text) {
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

bool has_overseas_entry(const Tickers& tickers) {
  for (const models::TickerInfo& t : tickers) {
    if (t.exchange == "HKEX" || t.exchange == "HK" || t.exchange == "US") return true;
  }
  return false;
}

}  // namespace

void push_unique_tickers(Tickers& into, Tickers items) {
  // Holds copies rather than views, because the entries are moved and `into` may reallocate while
  // it grows.
  std::unordered_set<std::string> seen;
  seen.reserve(into.size() + items.size());
  for (const models::TickerInfo& t : into) seen.insert(t.thscode);
  for (models::TickerInfo& t : items) {
    // The insert copies the code before the entry is moved, and it also drops repeats within
    // `items` itself.
    if (seen.insert(t.thscode).second) into.push_back(std::move(t));
  }
}

util::Result<Tickers> MarketDataRouter::search_tickers(app::AppState& state, std::string_view query) {
  const std::string q = util::trimmed(query);
  storage::Storage& storage = detail::storage_of(state);
  health::ProviderHealth& health = detail::health_of(state);
  Tickers result;
  // Set only by the local or TickFlow catalogue. Matches from the built-in crypto and forex/metal
  // lists do not count, so they never stop the catalogue search.
  bool hit = false;

  push_unique_tickers(result, crypto::search_crypto_tickers(q));
  push_unique_tickers(result, sina_global::search_sina_global_tickers(q));
  // An empty query is answered from built-in lists alone, with no storage or network access.
  if (q.empty()) {
    push_unique_tickers(result, tickflow::featured_default_tickers());
    return result;
  }

  // A failed count, an empty table or a search without matches all lead on to TickFlow.
  auto count = storage.count_instruments();
  if (count.ok() && *count >= 1) {
    auto local = storage.search_instruments(q, kCatalogueLimit);
    if (local.ok() && !local->empty()) {
      push_unique_tickers(result, std::move(*local));
      hit = true;
    }
  }

  if (!hit) {
    auto catalogue = ask_source(health, "tickflow", "tickflow search_tickers failover: ",
                                [&] { return state.tickflow->search_tickers(q, kCatalogueLimit); });
    if (catalogue && !catalogue->empty()) {
      // The entries are stored before they are moved into the result, and a failed store is
      // ignored.
      hit = true;
      (void)storage.upsert_instruments(kOnlineGroup, *catalogue);
      push_unique_tickers(result, std::move(*catalogue));
    }
  }

  // Yahoo is skipped only after a catalogue hit. "600519" found locally skips it for lack of
  // letters, and "AAPL" found with exchange "US" skips it too, but "ETF" with only "SSE" entries
  // still asks Yahoo.
  const bool skip_yahoo = hit && (!has_ascii_letter(q) || has_overseas_entry(result));
  if (!skip_yahoo) {
    auto online = ask_source(health, "yahoo", "yahoo search_tickers failover: ",
                             [&] { return state.yahoo->search_tickers(q); });
    if (online && !online->empty()) {
      (void)storage.upsert_instruments(kOnlineGroup, *online);
      push_unique_tickers(result, std::move(*online));
    }
  }

  // Any earlier match, built-in ones included, keeps Fuyao from being asked and the key from being
  // read.
  if (result.empty()) {
    auto key = detail::read_fuyao_key(state);
    if (!key.ok()) return util::make_error(key.error());
    if (!key->empty()) {
      auto online = ask_source(health, "fuyao", "fuyao search_tickers error: ",
                               [&] { return state.fuyao->search_tickers(*key, q); });
      if (online && !online->empty()) {
        (void)storage.upsert_instruments(kOnlineGroup, *online);
        push_unique_tickers(result, std::move(*online));
      }
    }
  }

  // Demo entries appear only when every source before them gave nothing, so they never mix with
  // real matches.
  if (result.empty()) result = search_demo_tickers(q);
  return result;
}

}  // namespace providers::router
