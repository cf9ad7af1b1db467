// The TickFlow in-memory catalogue, its on-demand load, the local table sync and the catalogue
// search, against a loopback TickFlow service.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "fakes/fake_service.hpp"
#include "providers/catalog/catalog_fixture.hpp"
#include "providers/search/search_ranking.hpp"
#include "providers/tickflow/catalog.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "runtime/testing/fake_clock.hpp"
#include "storage/storage.hpp"

namespace {

namespace tf = providers::tickflow;
using catalog_test::Gate;
using catalog_test::instruments_path;
using catalog_test::serve_catalogue;
using models::TickerInfo;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kPrefix = "/tf/v1";
// Fixes the index of the per-group counts below: {1, 1, 1, 2, 1} means HK was asked twice. Tests
// that expect the catalogue in order rely on the same sequence.
const std::vector<std::string> kGroups = {"SH", "SZ", "BJ", "HK", "US"};

std::vector<std::string> codes_of(const std::vector<TickerInfo>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.thscode);
  return out;
}

// Every entry of the fake catalogue in group order, as the catalogue converts them.
std::vector<TickerInfo> reference_entries(const std::vector<std::string>& groups) {
  std::vector<TickerInfo> all;
  for (const std::string& g : groups) {
    std::vector<tf::RawInstrument> raw;
    for (const auto& r : catalog_test::group_rows(g)) raw.push_back({r.symbol, r.exchange, r.code, r.name, r.type});
    auto entries = tf::catalog_entries(raw, g);
    all.insert(all.end(), entries.begin(), entries.end());
  }
  return all;
}

// Gives each test its own service, clock, database directory and client. Storage, client and
// sleeper share one FakeClock, so a single advance() ages the lists held in memory and the stamps
// in the table together, and no test has to wait a real day.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart. The directory is removed first because a
    // run that died before TearDown() leaves its database behind, and old rows would change the
    // counts.
    dir_ = std::filesystem::temp_directory_path() /
           ("tivoro-catalog-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    auto opened = storage::Storage::open(dir_ / "tivoro.sqlite3", clock_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    storage_ = std::move(opened).value();
    tf::TickFlowOptions options;
    options.base_url = service_.base_url() + kPrefix;
    options.clock = clock_;
    options.sleeper = std::make_shared<runtime::testing::FakeSleeper>(clock_);
    client_ = std::make_unique<tf::TickFlowClient>(options);
  }
  void TearDown() override {
    // Client before storage, storage before the directory, so the database is closed by the time
    // its file is deleted.
    client_.reset();
    storage_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::size_t hits(const std::string& group) const {
    return service_.requests_to(instruments_path(kPrefix, group)).size();
  }
  std::vector<std::size_t> hits_per_group() const {
    std::vector<std::size_t> out;
    for (const auto& g : kGroups) out.push_back(hits(g));
    return out;
  }

  fakes::FakeService service_;
  std::shared_ptr<runtime::testing::FakeClock> clock_ = std::make_shared<runtime::testing::FakeClock>();
  std::filesystem::path dir_;
  std::unique_ptr<storage::Storage> storage_;
  std::unique_ptr<tf::TickFlowClient> client_;
};

// --- the cache and its entries -----------------------------------------------------------------

TEST(CatalogCache, GroupsNeedingALoad) {
  using TP = std::chrono::steady_clock::time_point;
  const TP t0{seconds(1'000'000)};
  const auto list = std::make_shared<const std::vector<TickerInfo>>(std::vector<TickerInfo>{{"600519.SH", "600519"}});
  const auto empty = std::make_shared<const std::vector<TickerInfo>>();
  const auto all_at = [&](TP at) {
    tf::CatalogCache cache;
    for (const auto& g : kGroups) cache.store(g, list, at);
    return cache;
  };

  EXPECT_EQ(tf::CatalogCache{}.missing_or_stale_exchanges(t0), kGroups);
  // A list is good for less than a day: at 86,399 s nothing is due, at exactly 86,400 s all five
  // groups are.
  EXPECT_TRUE(all_at(t0).missing_or_stale_exchanges(t0 + seconds(86'399)).empty());
  EXPECT_EQ(all_at(t0).missing_or_stale_exchanges(t0 + seconds(86'400)), kGroups);
  EXPECT_TRUE(all_at(t0 + hours(1)).missing_or_stale_exchanges(t0).empty()) << "an instant after now is fresh";

  // Three ways to need a load: SZ holds an empty list, BJ has no list, US has a list but no load
  // time. SH and HK are untouched and stay out of the answer.
  tf::CatalogCache partial = all_at(t0);
  partial.store("SZ", empty, t0);
  partial.items.erase("BJ");
  partial.loaded_at.erase("US");
  EXPECT_EQ(partial.missing_or_stale_exchanges(t0), (std::vector<std::string>{"SZ", "BJ", "US"}));
}

TEST(CatalogCache, AllItemsWalkTheGroupsInOrder) {
  tf::CatalogCache cache;
  const std::chrono::steady_clock::time_point at{};
  // US is stored first to show that the result follows the group order and not the order of the
  // store() calls; inside SH the given order B, A is kept.
  cache.store("US", std::make_shared<const std::vector<TickerInfo>>(std::vector<TickerInfo>{{"AAPL.US"}}), at);
  cache.store("SH", std::make_shared<const std::vector<TickerInfo>>(std::vector<TickerInfo>{{"B.SH"}, {"A.SH"}}), at);
  EXPECT_EQ(codes_of(cache.all_items()), (std::vector<std::string>{"B.SH", "A.SH", "AAPL.US"}));
}

TEST(CatalogEntry, ExchangeAssetTypeAndCurrencyFromRowOrGroup) {
  struct Case {
    tf::RawInstrument row;
    std::string group;
    TickerInfo expected;
  };
  // An empty exchange falls back to the group, as for 00700.HK. A filled one is final even if it
  // is unknown: NASDAQ under US comes out as OTHER with a-share and CNY, not as a US stock. The
  // type ETF outranks the asset type the exchange would give.
  const Case cases[] = {
      {{"600519.SH", "SH", "600519", "贵州茅台", "stock"}, "SH",
       {"600519.SH", "600519", "贵州茅台", "SSE", "a-share", "CNY"}},
      {{"00700.HK", "", "00700", "腾讯控股", ""}, "HK", {"00700.HK", "00700", "腾讯控股", "HKEX", "hk-stock", "HKD"}},
      {{"AAPL.US", "", "AAPL", "Apple Inc.", "stock"}, "US", {"AAPL.US", "AAPL", "Apple Inc.", "US", "us-stock", "USD"}},
      {{"510300.SH", "SH", "510300", "沪深300ETF", "ETF"}, "SH",
       {"510300.SH", "510300", "沪深300ETF", "SSE", "etf", "CNY"}},
      // The row's own exchange wins over the group it was listed under.
      {{"000001.SZ", "SZ", "000001", "平安银行", "stock"}, "SH",
       {"000001.SZ", "000001", "平安银行", "SZSE", "a-share", "CNY"}},
      {{"X.US", "HK", "X", "", ""}, "US", {"X.US", "X", "", "HKEX", "hk-stock", "HKD"}},
      {{"Q.XX", "NASDAQ", "Q", "Q", "stock"}, "US", {"Q.XX", "Q", "Q", "OTHER", "a-share", "CNY"}},
  };
  for (const Case& c : cases) {
    const TickerInfo got = tf::catalog_entry(c.row, c.group);
    EXPECT_EQ(std::tie(got.thscode, got.ticker, got.name, got.exchange, got.asset_type, got.currency),
              std::tie(c.expected.thscode, c.expected.ticker, c.expected.name, c.expected.exchange,
                       c.expected.asset_type, c.expected.currency))
        << c.row.symbol << " under " << c.group;
  }
}

// --- the in-memory load --------------------------------------------------------------------------

TEST_F(CatalogTest, LoadSurvivesOneGroupFailingAndRetriesOnlyIt) {
  serve_catalogue(service_, kPrefix, {"HK"});
  ::testing::internal::CaptureStderr();
  // Four groups are enough for success; the failed one only leaves a log line. Its HTTP 500 is
  // tried once more within the same load, which makes two HK requests.
  const util::Status loaded = client_->ensure_catalog_loaded();
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(log, "tickflow catalog HK load failed: 拉取 HK 标的列表 HTTP 500\n");
  EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{1, 1, 1, 2, 1})) << "HK is asked twice, 350 ms apart";

  // HK is still missing, so the search tries it again, twice, before answering from the groups it
  // has: 2 + 2 = 4.
  auto found = client_->search_tickers("600519", 40);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(codes_of(*found), (std::vector<std::string>{"600519.SH"}));
  EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{1, 1, 1, 4, 1})) << "the missing group is asked again";

  // Routing the same paths again replaces the failing answers. HK now succeeds at the first try,
  // the fifth HK request, and the total is 1 + 1 + 1 + 5 + 1 = 9.
  serve_catalogue(service_, kPrefix);
  auto tencent = client_->search_tickers("00700", 40);
  ASSERT_TRUE(tencent.ok());
  EXPECT_EQ(codes_of(*tencent), (std::vector<std::string>{"00700.HK"}));
  EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{1, 1, 1, 5, 1}));
  ASSERT_TRUE(client_->ensure_catalog_loaded().ok());
  EXPECT_EQ(service_.request_count(), 9u) << "a complete, fresh catalogue asks nothing";
}

TEST_F(CatalogTest, LoadFailsOnlyWhenNothingIsHeldWithTheLastGroupsError) {
  serve_catalogue(service_, kPrefix, kGroups);
  ::testing::internal::CaptureStderr();
  const util::Status loaded = client_->ensure_catalog_loaded();
  auto search = client_->search_tickers("600519", 40);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(loaded.ok());
  // The requests of one load overlap, so the last error means the last in group order, US,
  // whichever reply came in last.
  EXPECT_EQ(loaded.error(), "拉取 US 标的列表 HTTP 500");
  EXPECT_NE(log.find("tickflow catalog SH load failed: 拉取 SH 标的列表 HTTP 500\n"), std::string::npos) << log;
  ASSERT_FALSE(search.ok());
  EXPECT_EQ(search.error(), "拉取 US 标的列表 HTTP 500");
}

TEST_F(CatalogTest, StaleGroupsReloadAfterADayAndAFailedReloadKeepsTheOldList) {
  serve_catalogue(service_, kPrefix);
  ASSERT_TRUE(client_->ensure_catalog_loaded().ok());
  clock_->advance(seconds(86'399));
  ASSERT_TRUE(client_->ensure_catalog_loaded().ok());
  EXPECT_EQ(service_.request_count(), 5u);

  clock_->advance(seconds(1));
  serve_catalogue(service_, kPrefix, {"SH"});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(client_->ensure_catalog_loaded().ok());
  ::testing::internal::GetCapturedStderr();
  // One request each comes from the first load; the reload adds one for every group that answers
  // and two for SH, which fails and is retried.
  EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{3, 2, 2, 2, 2}));
  // A failed reload must not clear or replace what is held; otherwise SH searches would come back
  // empty during an outage.
  auto found = client_->search_tickers("贵州茅台", 40);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(codes_of(*found), (std::vector<std::string>{"600519.SH"})) << "the stale SH list keeps serving";
}

// --- the local table sync ------------------------------------------------------------------------

TEST_F(CatalogTest, SyncWritesEachGroupOncePerDayAndFillsTheMemoryCatalogue) {
  serve_catalogue(service_, kPrefix);
  // Read before the sync: the clock stands still while it runs, so every group's stamp must equal
  // this value.
  const std::int64_t start = clock_->now_ms();
  auto written = client_->sync_catalog_to_storage(*storage_);
  ASSERT_TRUE(written.ok()) << written.error();
  // 5 SH + 2 SZ + 1 BJ + 2 HK + 3 US rows.
  EXPECT_EQ(*written, 13u);
  EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(*storage_->count_instruments(), 13);
  for (const auto& g : kGroups) EXPECT_EQ(*storage_->get_catalog_group_updated_at(g), std::optional(start)) << g;

  // The sync's lists serve searches without another request.
  auto found = client_->search_tickers("00700", 40);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(codes_of(*found), (std::vector<std::string>{"00700.HK"}));

  struct Step {
    milliseconds advance;
    std::uint64_t written;
    std::size_t requests_after;
  };
  const Step steps[] = {
      {hours(23), 0, 5},                  // stored 23 h ago: nothing is due
      {hours(1), 0, 5},                   // exactly 86,400,000 ms: not due yet
      {milliseconds(1), 13, 10},          // one more millisecond: every group is due
  };
  // The advances add up to 23 h, 24 h, then 24 h and 1 ms, and requests_after is a running total.
  // A stored group is due only after more than a day, whereas the in-memory cache is already stale
  // at exactly a day, so the two cannot share one comparison.
  for (const Step& step : steps) {
    clock_->advance(step.advance);
    auto again = client_->sync_catalog_to_storage(*storage_);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, step.written) << "after +" << step.advance.count() << " ms";
    EXPECT_EQ(service_.request_count(), step.requests_after);
  }
}

TEST_F(CatalogTest, SyncSurvivesOneGroupFailingAndRetriesItNextTime) {
  serve_catalogue(service_, kPrefix, {"HK"});
  ::testing::internal::CaptureStderr();
  auto written = client_->sync_catalog_to_storage(*storage_);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(*written, 11u);
  EXPECT_EQ(log, "tickflow background catalog sync HK failed: 拉取 HK 标的列表 HTTP 500\n");
  // A failed group gets no stamp. That absence is what makes the next sync ask for HK alone, while
  // the other four are still fresh.
  EXPECT_EQ(*storage_->get_catalog_group_updated_at("HK"), std::nullopt);
  EXPECT_TRUE(storage_->get_catalog_group_updated_at("US")->has_value());

  serve_catalogue(service_, kPrefix);
  auto retried = client_->sync_catalog_to_storage(*storage_);
  ASSERT_TRUE(retried.ok());
  EXPECT_EQ(*retried, 2u) << "only HK is due";
  EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{1, 1, 1, 3, 1}));
}

TEST_F(CatalogTest, SyncThatWritesNothingFailsWithTheLastErrorAndTheStartupTaskReportsIt) {
  serve_catalogue(service_, kPrefix, kGroups);
  ::testing::internal::CaptureStderr();
  auto written = client_->sync_catalog_to_storage(*storage_);
  tf::run_startup_catalog_sync(*client_, *storage_);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "拉取 US 标的列表 HTTP 500");
  EXPECT_NE(log.find("startup catalog sync deferred: 拉取 US 标的列表 HTTP 500\n"), std::string::npos) << log;
  EXPECT_EQ(*storage_->count_instruments(), 0);
}

// While a sync holds the catalogue sync lock across its requests, a second sync and a search that
// needs loading wait for it, then find every group done: the service is asked once per group.
TEST_F(CatalogTest, ConcurrentSyncsAndLoadsWaitForTheFirst) {
  // Each case is the work done by the second thread. In both, anything it asked the service for on
  // top of the first sync's five requests would break the counts at the end.
  struct Case {
    const char* name;
    std::function<void(tf::TickFlowClient&, storage::Storage&)> second;
  };
  const Case cases[] = {
      {"second sync",
       [](tf::TickFlowClient& client, storage::Storage& store) {
         auto again = client.sync_catalog_to_storage(store);
         ASSERT_TRUE(again.ok());
         EXPECT_EQ(*again, 0u);
       }},
      {"search",
       [](tf::TickFlowClient& client, storage::Storage&) {
         auto found = client.search_tickers("600519", 40);
         ASSERT_TRUE(found.ok());
         EXPECT_EQ(codes_of(*found), (std::vector<std::string>{"600519.SH"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty database and a client without lists. The service and the clock are
    // not rebuilt, hence clear_requests() below.
    TearDown();
    SetUp();
    Gate gate;
    // The handlers keep a bare pointer to the gate, so each round must route again before any
    // request: the earlier gate died with its round.
    serve_catalogue(service_, kPrefix, {}, &gate);
    service_.clear_requests();
    auto first = std::async(std::launch::async, [&] { return client_->sync_catalog_to_storage(*storage_); });
    gate.wait_arrivals(5);  // the first sync is inside its requests, holding the sync lock
    // The signal shows that the second thread is running, not that it has reached the lock. The
    // result is the same either way, since a late starter finds the groups already done.
    std::promise<void> second_started;
    auto second = std::async(std::launch::async, [&] {
      second_started.set_value();
      c.second(*client_, *storage_);
    });
    second_started.get_future().wait();
    // Open before get(): the first sync cannot finish while its requests are held, so waiting for
    // it first would hang.
    gate.open();
    auto written = first.get();
    second.get();
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, 13u);
    EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
  }
}

// No table sync is involved here: the searches themselves start the load, and the second must use
// the lists the first one fetched.
TEST_F(CatalogTest, TwoSearchesFindingGroupsMissingLoadThemOnce) {
  Gate gate;
  serve_catalogue(service_, kPrefix, {}, &gate);
  auto first = std::async(std::launch::async, [&] { return client_->search_tickers("茅台", 40); });
  // Returns only when five requests are held at once, so a load that asked group by group would
  // never get past here.
  gate.wait_arrivals(5);
  std::promise<void> started;
  auto second = std::async(std::launch::async, [&] {
    started.set_value();
    return client_->search_tickers("茅台", 40);
  });
  started.get_future().wait();
  gate.open();
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a.ok() && b.ok());
  // 茅台酒业 begins with the query and 贵州茅台 only contains it; the expected order puts the former ahead
  // despite its larger code.
  EXPECT_EQ(codes_of(*a), (std::vector<std::string>{"600520.SH", "600519.SH"}));
  EXPECT_EQ(codes_of(*b), codes_of(*a));
  EXPECT_EQ(hits_per_group(), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
}

// --- the catalogue search --------------------------------------------------------------------------

TEST_F(CatalogTest, BlankQueryAnswersTheFeaturedListWithoutARequest) {
  serve_catalogue(service_, kPrefix);
  // U+3000 is the full-width space of Chinese text; it counts as blank like the ASCII ones.
  for (const char* blank : {"", "   ", "\u3000\t"}) {
    auto found = client_->search_tickers(blank, 40);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(codes_of(*found), codes_of(tf::featured_default_tickers()));
  }
  EXPECT_EQ(service_.request_count(), 0u);
}

// The search ranks the whole catalogue as one list would be ranked: classes, ticker lengths,
// thscodes and the group order of ties, cut to the limit.
TEST_F(CatalogTest, SearchRanksTheWholeCatalogueAsOneList) {
  serve_catalogue(service_, kPrefix);
  // The expected ranking runs over one flat list in group order, so a search that ranked group by
  // group and merged would have to give the same ties and the same cut.
  const std::vector<TickerInfo> all = reference_entries(kGroups);
  for (const char* query : {"600519", " 600519.sh ", "茅台", "aapl", "700", "0", "a", "h", "ETF", "maotai", "zzz"}) {
    for (std::size_t limit : {std::size_t{0}, std::size_t{2}, std::size_t{40}}) {
      auto found = client_->search_tickers(query, limit);
      ASSERT_TRUE(found.ok());
      EXPECT_EQ(codes_of(*found), codes_of(tf::filter_and_rank_tickers(all, query, limit)))
          << "query '" << query << "' limit " << limit;
    }
  }
  // Eleven queries at three limits make 33 searches, but only the first one loads, with one
  // request per group.
  EXPECT_EQ(service_.request_count(), 5u);
}

TEST_F(CatalogTest, WithoutAUsListTheFeaturedUsStocksJoinTheCandidates) {
  serve_catalogue(service_, kPrefix, {"US"});
  // A US code listed under another group stands for itself; its featured row does not join.
  service_.route(instruments_path(kPrefix, "HK"),
                 fakes::Reply::json(catalog_test::instruments_body(
                     {{"00700.HK", "", "00700", "腾讯控股", "stock"}, {"AAPL.US", "US", "AAPL", "Apple listed in HK", "stock"}})));
  ::testing::internal::CaptureStderr();
  // US fails for each of these searches, so the US list stays absent and TSLA.US can come only
  // from the featured stocks.
  auto tesla = client_->search_tickers("tsla", 40);
  auto apple = client_->search_tickers("aapl", 40);
  auto broad = client_->search_tickers("a", 40);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(tesla.ok() && apple.ok() && broad.ok());
  EXPECT_EQ(codes_of(*tesla), (std::vector<std::string>{"TSLA.US"}));
  // One hit, not two: the row listed under HK keeps the featured AAPL.US out, and its name tells
  // which one was kept.
  ASSERT_EQ(apple->size(), 1u);
  EXPECT_EQ((*apple)[0].name, "Apple listed in HK");

  // Rebuilds the candidates by hand in the order ties depend on: SH, SZ, BJ, the two HK rows, then
  // the featured US stocks except AAPL.US, which is already there.
  std::vector<TickerInfo> candidates = reference_entries({"SH", "SZ", "BJ"});
  candidates.push_back(tf::catalog_entry({"00700.HK", "", "00700", "腾讯控股", "stock"}, "HK"));
  candidates.push_back(tf::catalog_entry({"AAPL.US", "US", "AAPL", "Apple listed in HK", "stock"}, "HK"));
  for (const auto& f : tf::featured_default_tickers()) {
    if (f.asset_type == "us-stock" && f.thscode != "AAPL.US") candidates.push_back(f);
  }
  EXPECT_EQ(codes_of(*broad), codes_of(tf::filter_and_rank_tickers(candidates, "a", 40)));
}

}  // namespace
