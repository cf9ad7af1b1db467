// The TickFlow in-memory catalogue, its on-demand load, the sync of the local catalogue table and
// the catalogue search.

#include "providers/tickflow/catalog.hpp"

#include <cstdio>
#include <future>
#include <optional>
#include <utility>

#include "providers/search/search_ranking.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "storage/storage.hpp"
#include "util/text.hpp"

namespace providers::tickflow {
namespace {

using Clock = std::chrono::steady_clock;

// The same age as kCatalogMaxAge, 86,400,000 ms, for comparison with the wall-clock stamps of the
// local table.
constexpr std::int64_t kTableMaxAgeMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(kCatalogMaxAge).count();

// "<head><group> <tail><text>" as one standard-error line.
void log_group_failure(std::string_view head, std::string_view group, std::string_view tail, std::string_view text) {
  // Built whole and written with one fwrite, because several pieces written separately could be
  // interleaved with output from other threads.
  std::string line(head);
  line.append(group).append(tail).append(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The instrument lists of `groups`, each asked on a thread of its own so that all run at once and
// none waits for a free worker of the shared pool (whose workers may all be waiting for the sync
// lock this caller holds). Collected in the order of `groups`; a request that ends without a result
// (it could not be started, or threw) is passed over.
std::vector<ExchangeInstruments> fetch_groups(const TickFlowClient& client, const std::vector<std::string>& groups) {
  std::vector<std::future<ExchangeInstruments>> tasks;
  tasks.reserve(groups.size());
  for (const std::string& group : groups) {
    try {
      // `group` is copied into the task, while `client` is held by reference. That is sound
      // because the futures are waited for before this function returns, and a future from
      // std::async also waits in its destructor.
      tasks.push_back(std::async(std::launch::async, [&client, group] { return client.fetch_exchange_instruments(group); }));
    } catch (...) {
      // Leaves a future without a task, which the collecting loop recognises by valid() and skips.
      tasks.emplace_back();
    }
  }
  std::vector<ExchangeInstruments> results;
  results.reserve(tasks.size());
  for (auto& task : tasks) {
    if (!task.valid()) continue;
    try {
      // get() rethrows what the task threw. Swallowing it loses that one group, whose cached list
      // and stamp stay untouched, so it remains due.
      results.push_back(task.get());
    } catch (...) {
    }
  }
  return results;
}

// Requires `fetched.instruments` to hold a value; both callers test for an error first.
CatalogList to_list(const ExchangeInstruments& fetched) {
  return std::make_shared<const std::vector<models::TickerInfo>>(catalog_entries(*fetched.instruments, fetched.group));
}

}  // namespace

// --- CatalogCache ---------------------------------------------------------------------------

std::vector<std::string> CatalogCache::missing_or_stale_exchanges(Clock::time_point now) const {
  std::vector<std::string> due;
  for (std::string_view group : kCatalogGroups) {
    const auto at = loaded_at.find(group);
    if (at == loaded_at.end() || !has_list(group)) {
      due.emplace_back(group);
      continue;
    }
    // The age is cut to whole seconds, so a list 86,399.9 s old counts as 86,399 and is still
    // fresh, while one of 86,400 s is due.
    const auto elapsed =
        at->second > now ? std::chrono::seconds(0) : std::chrono::duration_cast<std::chrono::seconds>(now - at->second);
    if (elapsed >= kCatalogMaxAge) due.emplace_back(group);
  }
  return due;
}

std::vector<CatalogList> CatalogCache::lists() const {
  std::vector<CatalogList> out;
  for (std::string_view group : kCatalogGroups) {
    const auto found = items.find(group);
    // Null pointers are skipped, so callers may dereference what they get. Sharing the pointers
    // lets a reader release the lock and go on using the lists.
    if (found != items.end() && found->second) out.push_back(found->second);
  }
  return out;
}

std::vector<models::TickerInfo> CatalogCache::all_items() const {
  std::vector<models::TickerInfo> out;
  const std::vector<CatalogList> held = lists();
  // Adds up the sizes first so that the result is allocated once.
  std::size_t total = 0;
  for (const CatalogList& list : held) total += list->size();
  out.reserve(total);
  for (const CatalogList& list : held) out.insert(out.end(), list->begin(), list->end());
  return out;
}

bool CatalogCache::has_list(std::string_view group) const {
  const auto found = items.find(group);
  return found != items.end() && found->second && !found->second->empty();
}

void CatalogCache::store(const std::string& group, CatalogList list, Clock::time_point at) {
  // List and stamp are replaced together under the caller's exclusive lock. A search that still
  // holds the earlier pointer keeps that list alive and unchanged.
  items[group] = std::move(list);
  loaded_at[group] = at;
}

// --- entries --------------------------------------------------------------------------------

models::TickerInfo catalog_entry(const RawInstrument& row, std::string_view group) {
  // The row's own exchange wins over the group it was listed under. With an empty exchange in
  // group "HK", the entry gets exchange "HKEX", currency "HKD" and, unless its type names a fund,
  // index or bond, asset type "hk-stock".
  const std::string_view x = row.exchange.empty() ? group : std::string_view(row.exchange);
  models::TickerInfo entry;
  entry.thscode = row.symbol;
  entry.ticker = row.code;
  entry.name = row.name;
  entry.exchange = map_exchange_name(x);
  entry.asset_type = map_asset_type(x, row.type);
  entry.currency = x == "HK" ? "HKD" : x == "US" ? "USD" : "CNY";
  return entry;
}

std::vector<models::TickerInfo> catalog_entries(const std::vector<RawInstrument>& rows, std::string_view group) {
  std::vector<models::TickerInfo> entries;
  entries.reserve(rows.size());
  for (const RawInstrument& row : rows) entries.push_back(catalog_entry(row, group));
  return entries;
}

// --- TickFlowClient: load, sync, search ------------------------------------------------------

util::Status TickFlowClient::ensure_catalog_loaded() const {
  CatalogStore& store = *catalog_;
  // Takes the shared lock just for the staleness check, so it is free again before anyone waits
  // for `sync`.
  const auto due_now = [&] {
    std::shared_lock read(store.rw);
    return store.cache.missing_or_stale_exchanges(options_.clock->now_mono());
  };
  if (due_now().empty()) return util::ok_status();

  std::lock_guard sync(store.sync);
  // Checked again because another thread may have loaded the same groups while this one waited for
  // `sync`; without it, waiting searches would repeat the requests one after another.
  const std::vector<std::string> due = due_now();
  if (due.empty()) return util::ok_status();

  const std::vector<ExchangeInstruments> fetched = fetch_groups(*this, due);
  const auto loaded_at = options_.clock->now_mono();
  std::optional<std::string> last_error;
  bool empty = false;
  {
    std::unique_lock write(store.rw);
    for (const ExchangeInstruments& group : fetched) {
      // A failed or empty group leaves its earlier list in place, so stale entries remain
      // searchable. Its stamp is not renewed either, and the next call asks for it again.
      if (!group.instruments) {
        last_error = group.instruments.error();
        continue;
      }
      CatalogList list = to_list(group);
      if (!list->empty()) store.cache.store(group.group, std::move(list), loaded_at);
    }
    // Looks at the whole cache, not at this load: one list held from earlier is enough for success
    // even when the groups asked now have failed.
    empty = store.cache.lists().empty();
  }
  // Logging waits until the write lock is released, so that slow output does not hold up searches.
  for (const ExchangeInstruments& group : fetched) {
    if (!group.instruments) log_group_failure("tickflow catalog ", group.group, " load failed: ", group.instruments.error());
  }
  if (empty) return util::make_error(last_error.value_or("TickFlow 标的目录为空"));
  return util::ok_status();
}

util::Result<std::uint64_t> TickFlowClient::sync_catalog_to_storage(storage::Storage& storage) const {
  CatalogStore& store = *catalog_;
  // Held through the requests and table writes, so a search that needs a load waits here and can
  // then use the lists this sync has put in memory.
  std::lock_guard sync(store.sync);

  const std::int64_t now_ms = options_.clock->now_ms();
  std::vector<std::string> due;
  for (std::string_view group : kCatalogGroups) {
    // Staleness is judged by the table's stamps, not by the cache, so a group may be fetched here
    // although its list in memory is fresh. A stamp that cannot be read or does not exist makes
    // the group due.
    auto stamp = storage.get_catalog_group_updated_at(std::string(group));
    if (!stamp.ok() || !stamp->has_value() || now_ms - **stamp > kTableMaxAgeMs) due.emplace_back(group);
  }
  if (due.empty()) return std::uint64_t{0};

  const std::vector<ExchangeInstruments> fetched = fetch_groups(*this, due);
  const auto loaded_at = options_.clock->now_mono();
  std::uint64_t written = 0;
  std::optional<std::string> last_error;
  std::vector<std::pair<std::string, CatalogList>> lists;
  for (const ExchangeInstruments& group : fetched) {
    if (!group.instruments) {
      log_group_failure("tickflow background catalog sync ", group.group, " failed: ", group.instruments.error());
      last_error = group.instruments.error();
      continue;
    }
    CatalogList list = to_list(group);
    if (list->empty()) continue;
    auto stored = storage.upsert_instruments(group.group, *list);
    // The list goes on to the cache whether or not the table accepted it; the count covers
    // successful writes.
    if (stored.ok()) written += *stored;
    lists.emplace_back(group.group, std::move(list));
  }
  // The lists are put in memory in one go after the requests and table writes, so the exclusive
  // lock is held just for a few map updates.
  if (!lists.empty()) {
    std::unique_lock write(store.rw);
    for (auto& [group, list] : lists) store.cache.store(group, std::move(list), loaded_at);
  }
  // A fetch error is returned only when nothing was written. If SH fails and SZ writes 3,000 rows,
  // the result is 3,000 and SH shows up in the log line alone.
  if (written == 0 && last_error) return util::make_error(*last_error);
  return written;
}

util::Result<std::vector<models::TickerInfo>> TickFlowClient::search_tickers(std::string_view query,
                                                                             std::size_t limit) const {
  const std::string_view q = util::trim(query);
  // A blank query is answered from the featured list, without touching the catalogue or the
  // network.
  if (q.empty()) return featured_default_tickers();
  if (auto loaded = ensure_catalog_loaded(); !loaded.ok()) return util::make_error(loaded.error());

  std::vector<CatalogList> held;
  bool has_us = false;
  {
    // Copies the list pointers and the US flag under one lock, so both describe the same state.
    // The ranking below then runs without the lock.
    std::shared_lock read(catalog_->rw);
    held = catalog_->cache.lists();
    has_us = catalog_->cache.has_list("US");
  }

  // Ranking each group's list on its own and then the union of their best entries gives the same
  // answer as ranking all entries at once (the order is total up to input order, and the union
  // keeps group order), without copying the whole catalogue for every query.
  std::vector<models::TickerInfo> candidates;
  for (const CatalogList& list : held) {
    std::vector<models::TickerInfo> best = filter_and_rank_tickers(*list, q, limit);
    // `best` belongs to this loop pass, so moving from it leaves the shared catalogue lists
    // intact.
    candidates.insert(candidates.end(), std::make_move_iterator(best.begin()), std::make_move_iterator(best.end()));
  }
  if (!has_us) {
    // The featured US stocks stand in for the missing US list, except those some list names.
    std::vector<models::TickerInfo> extra;
    for (models::TickerInfo& f : featured_default_tickers()) {
      if (f.asset_type == "us-stock") extra.push_back(std::move(f));
    }
    // One walk over the catalogue marks the featured stocks already listed. Adding them again
    // would put the same thscode in the answer twice.
    std::vector<bool> present(extra.size(), false);
    for (const CatalogList& list : held) {
      for (const models::TickerInfo& entry : *list) {
        for (std::size_t i = 0; i < extra.size(); ++i) {
          if (entry.thscode == extra[i].thscode) present[i] = true;
        }
      }
    }
    std::vector<models::TickerInfo> absent;
    for (std::size_t i = 0; i < extra.size(); ++i) {
      if (!present[i]) absent.push_back(std::move(extra[i]));
    }
    std::vector<models::TickerInfo> best = filter_and_rank_tickers(absent, q, limit);
    candidates.insert(candidates.end(), std::make_move_iterator(best.begin()), std::make_move_iterator(best.end()));
  }
  // The union may exceed `limit`, since the limit was applied to one list at a time; this pass
  // orders entries across groups and applies it to the whole.
  return filter_and_rank_tickers(candidates, q, limit);
}

// --- start-up task ----------------------------------------------------------------------------

void run_startup_catalog_sync(const TickFlowClient& client, storage::Storage& storage) {
  // The failure goes no further than the log line: search fills its lists through
  // ensure_catalog_loaded and does not need this sync to have succeeded.
  auto synced = client.sync_catalog_to_storage(storage);
  if (synced.ok()) return;
  std::string line = "startup catalog sync deferred: " + synced.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace providers::tickflow
