#pragma once
// The TickFlow instrument catalogue: the lists of the five exchange groups held in memory by the
// TickFlow client (loaded on demand by ticker search, stale after a day), and the start-up sync
// that refreshes the local catalogue table from the same lists.
//
// Locks: `CatalogStore::rw` guards the lists; it is held for one computation or one store of
// finished lists, never during a request. `CatalogStore::sync` serialises loads and syncs and is
// held across their requests and storage writes. Order: `sync` first, then `rw`; `rw` is never
// held while waiting for `sync`.
//
// The loading operations themselves (ensure_catalog_loaded, sync_catalog_to_storage,
// search_tickers) are methods of TickFlowClient, declared in tickflow_client.hpp and defined in
// catalog.cpp.

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "models/ticker_info.hpp"
#include "providers/tickflow/wire.hpp"

namespace storage {
class Storage;
}

namespace providers::tickflow {

class TickFlowClient;

// The exchange groups, in the order of every walk over them.
inline constexpr std::array<std::string_view, 5> kCatalogGroups = {"SH", "SZ", "BJ", "HK", "US"};

// A group's list counts as stale this long after it was stored (in memory: whole seconds of the
// monotonic clock; in the local table: milliseconds of the wall clock, strictly more than this).
inline constexpr std::chrono::seconds kCatalogMaxAge{86'400};

// One group's entries, shared immutably between the catalogue and the searches reading it.
using CatalogList = std::shared_ptr<const std::vector<models::TickerInfo>>;

// The in-memory catalogue. Not synchronised itself: CatalogStore guards it.
struct CatalogCache {
  // Group text -> its entries in service order (never an empty list once stored).
  std::map<std::string, CatalogList, std::less<>> items;
  // Group text -> the monotonic instant at which its list was stored.
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> loaded_at;

  // The groups, in group order, without an instant, without a list, with an empty list, or whose
  // list is 86,400 s old or older at `now` (an instant after `now` counts as just stored).
  std::vector<std::string> missing_or_stale_exchanges(std::chrono::steady_clock::time_point now) const;

  // Copies of every entry: the lists of SH, SZ, BJ, HK and US in this order, each in stored order.
  std::vector<models::TickerInfo> all_items() const;

  // The stored lists in group order (groups without a list are left out), shared, not copied.
  std::vector<CatalogList> lists() const;

  // True when a non-empty list is stored for `group`.
  bool has_list(std::string_view group) const;

  // Stores `list` as the group's list, stamped `at` (replacing an earlier one).
  void store(const std::string& group, CatalogList list, std::chrono::steady_clock::time_point at);
};

// The catalogue with its two locks; one per client, living as long as the client.
struct CatalogStore {
  std::shared_mutex rw;
  CatalogCache cache;
  std::mutex sync;
};

// The catalogue entry of one service row of `group`: with X the row's exchange, or `group` when
// that is empty: thscode = symbol, ticker = code, name, exchange = map_exchange_name(X),
// asset_type = map_asset_type(X, type), currency "HKD" for X "HK", "USD" for X "US", else "CNY".
models::TickerInfo catalog_entry(const RawInstrument& row, std::string_view group);

// Every row of a group's list as an entry, in order, none dropped or merged.
std::vector<models::TickerInfo> catalog_entries(const std::vector<RawInstrument>& rows, std::string_view group);

// The start-up task: one sync of the local table; its failure is written to standard error as
// "startup catalog sync deferred: <text>". Blocks the calling (async pool) thread until done.
void run_startup_catalog_sync(const TickFlowClient& client, storage::Storage& storage);

}  // namespace providers::tickflow
