// Ticker search across its sources (built-in lists, the local catalogue table, the TickFlow
// catalogue, Yahoo and Fuyao search, the demo list) and the search_tickers command, over a real
// store and the real clients pointed at one loopback fake service.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>

#include "app/app_state.hpp"
#include "commands/invoke.hpp"
#include "fakes/fake_service.hpp"
#include "providers/catalog/catalog_fixture.hpp"
#include "providers/crypto/listings.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/health/provider_health.hpp"
#include "providers/router/market_data_router.hpp"
#include "providers/search/search_ranking.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"
#include "runtime/testing/fake_clock.hpp"
#include "shell/app_handle.hpp"
#include "storage/storage.hpp"

namespace {

using models::TickerInfo;
using nlohmann::json;
using providers::router::MarketDataRouter;
using Codes = std::vector<std::string>;

constexpr const char* kTickflow = "/tickflow/v1";
constexpr const char* kYahooSearch = "/yahoo/v1/finance/search";
constexpr const char* kFuyaoSearch = "/fuyao/api/meta/tickers/search";

Codes codes_of(const std::vector<TickerInfo>& list) {
  Codes out;
  for (const auto& t : list) out.push_back(t.thscode);
  return out;
}

Codes concat(Codes a, const Codes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

json yahoo_quote(const char* symbol, const char* exchange, const char* type, const char* name) {
  return {{"symbol", symbol}, {"exchange", exchange}, {"quoteType", type}, {"shortname", name}};
}

// What the fake Yahoo search answers per query text ("q"); other queries get no quotes.
const std::map<std::string, json>& yahoo_answers() {
  static const std::map<std::string, json> answers = {
      {"maotai", json::array({yahoo_quote("600519.SS", "SHH", "EQUITY", "KWEICHOW MOUTAI")})},
      {"BTC", json::array({yahoo_quote("BTC-USD", "CCC", "CRYPTOCURRENCY", "Bitcoin USD"),
                           yahoo_quote("BITO", "PCX", "ETF", "ProShares Bitcoin Strategy ETF")})},
      {"ETF", json::array({yahoo_quote("SPY", "PCX", "ETF", "SPDR S&P 500"),
                           yahoo_quote("510300.SS", "SHH", "ETF", "CSI 300 ETF")})},
      {"quote", json::array({yahoo_quote("QTE", "NYQ", "EQUITY", "Say \"hi\" \\ \x01 腾讯")})},
  };
  return answers;
}

// What the fake Fuyao search answers per query text ("q").
const std::map<std::string, json>& fuyao_answers() {
  static const std::map<std::string, json> answers = {
      {"maotai", json::array({json{{"thscode", "600519.SH"}, {"ticker", "600519"}, {"name", "贵州茅台"},
                                   {"exchange", "SSE"}, {"asset_type", "a-share"}, {"currency", "CNY"}}})},
  };
  return answers;
}

std::string query_of(const fakes::RecordedRequest& request) {
  for (const auto& [key, value] : request.query_pairs()) {
    if (key == "q") return value;
  }
  return {};
}

fakes::Reply answer_from(const std::map<std::string, json>& answers, const std::string& q, bool fuyao) {
  const auto found = answers.find(q);
  const json items = found == answers.end() ? json::array() : found->second;
  if (fuyao) return fakes::Reply::json(json({{"code", 0}, {"message", "ok"}, {"data", {{"item", items}}}}).dump());
  return fakes::Reply::json(json({{"quotes", items}, {"news", json::array()}}).dump());
}

class HandleWithState final : public shell::AppHandle {
 public:
  explicit HandleWithState(std::shared_ptr<app::AppState> state) : state_(std::move(state)) {}
  bool emit(const std::string&, const std::string&) override { return true; }
  util::Status create_window(const shell::WindowSpec&) override { return util::ok_status(); }
  util::Result<std::filesystem::path> app_data_dir() const override { return std::filesystem::temp_directory_path(); }
  std::string version() const override { return "0.1.0"; }
  void restart() override {}
  std::shared_ptr<app::AppState> state() const override { return state_; }
  void manage(std::shared_ptr<app::AppState> state) override { state_ = std::move(state); }

 private:
  std::shared_ptr<app::AppState> state_;
};

class TickerSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tivoro-search-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    auto opened = storage::Storage::open(dir_ / "tivoro.sqlite3", clock_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    state_ = std::make_shared<app::AppState>(std::move(opened).value(), "300750.SZ", clock_);
    const std::string base = service_.base_url();
    const auto sleeper = std::make_shared<runtime::testing::FakeSleeper>(clock_);
    state_->health = std::make_shared<providers::health::ProviderHealth>(clock_);
    state_->tickflow = std::make_shared<providers::tickflow::TickFlowClient>(
        providers::tickflow::TickFlowOptions{.base_url = base + kTickflow, .clock = clock_, .sleeper = sleeper});
    state_->yahoo = std::make_shared<providers::yahoo::YahooFinanceClient>(
        providers::yahoo::YahooOptions{.base_url = base + "/yahoo", .clock = clock_});
    state_->fuyao = std::make_shared<providers::fuyao::FuyaoClient>(
        providers::fuyao::FuyaoOptions{.base_url = base + "/fuyao", .clock = clock_, .sleeper = sleeper});

    catalog_test::serve_catalogue(service_, kTickflow);
    service_.route(kYahooSearch, [](const fakes::RecordedRequest& r) { return answer_from(yahoo_answers(), query_of(r), false); });
    service_.route(kFuyaoSearch, [](const fakes::RecordedRequest& r) { return answer_from(fuyao_answers(), query_of(r), true); });
  }
  void TearDown() override {
    state_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The router's answer, with standard error captured into `log_`.
  std::vector<TickerInfo> search(const std::string& query) {
    ::testing::internal::CaptureStderr();
    auto found = MarketDataRouter::search_tickers(*state_, query);
    log_ = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(found.ok()) << query << ": " << found.error();
    return found.ok() ? *found : std::vector<TickerInfo>{};
  }
  std::size_t hits(const char* path) const { return service_.requests_to(path).size(); }
  std::size_t catalogue_hits() const {
    std::size_t n = 0;
    for (const auto& r : service_.requests()) n += r.path.find("/instruments") != std::string::npos;
    return n;
  }
  // The health row of `key` ("yahoo:search"), or a default row when there is none.
  models::ProviderHealthStatus health(const std::string& key) const {
    for (const auto& row : state_->health->snapshot()) {
      if (row.provider == key) return row;
    }
    return {key, true, 0, 0, std::nullopt, std::nullopt};
  }
  void sync_catalogue() {
    auto written = state_->tickflow->sync_catalog_to_storage(*state_->storage);
    ASSERT_TRUE(written.ok()) << written.error();
  }
  // Empties the local catalogue table (online findings of earlier cases included).
  void clear_local_table() {
    auto cleared = state_->storage->connection().with(
        [](storage::sqlite::Connection& c) { return c.exec("DELETE FROM instruments_catalog"); });
    ASSERT_TRUE(cleared.ok()) << cleared.error();
  }
  void set_key(const std::string& key) { ASSERT_TRUE(state_->storage->set_kv("fuyao_api_key", key).ok()); }

  // Invokes a command the way the page does and waits for its answer: {ok, payload}.
  std::pair<bool, std::string> invoke(const std::string& command, const std::string& body) {
    auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = answered->get_future();
    commands::InvokeRequest request;
    request.command = command;
    request.body = body;
    request.app = std::make_shared<HandleWithState>(state_);
    request.resolver = runtime::OnceResolver(
        [answered](bool ok, std::string payload) { answered->set_value({ok, std::move(payload)}); });
    ::testing::internal::CaptureStderr();
    commands::invoke_or_refuse(request);
    auto answer = future.get();
    ::testing::internal::GetCapturedStderr();
    return answer;
  }

  fakes::FakeService service_;
  std::shared_ptr<runtime::testing::FakeClock> clock_ = std::make_shared<runtime::testing::FakeClock>();
  std::filesystem::path dir_;
  std::shared_ptr<app::AppState> state_;
  std::string log_;
};

// --- ranking order across the sources ---------------------------------------------------------------

// An empty local table (emptied before each query, since each search stores its findings there):
// the TickFlow catalogue answers, ranked, and decides whether Yahoo is asked.
TEST_F(TickerSearchTest, CatalogueAnswersInRankOrderAndGatesYahoo) {
  set_key("demo-key");
  const Codes crypto_btc = codes_of(providers::crypto::search_crypto_tickers("BTC"));
  ASSERT_FALSE(crypto_btc.empty());
  struct Case {
    std::string query;
    Codes expected;
    bool yahoo_asked;
  };
  const Case cases[] = {
      {"600519", {"600519.SH"}, false},                       // exact ticker; digits only
      {"茅台", {"600520.SH", "600519.SH"}, false},             // name prefix before name contains
      {"00700", {"00700.HK"}, false},                         // exact Hong Kong ticker
      {"700", {"00700.HK", "07000.HK"}, false},               // leading zeros dropped, then contains
      {"AAPL", {"AAPL.US", "AAPLW.US"}, false},               // a US hit: no Yahoo for letters
      {"maotai", {"600519.SH"}, true},                        // no catalogue hit: Yahoo's mapped entry
      {"BTC", concat(crypto_btc, {"BITO.US"}), true},         // built-in pairs first, then Yahoo
      {"黄金", {"XAUUSD.METAL", "GC.METAL", "518880.SH"}, false},  // built-in metals, then the catalogue
  };
  for (const Case& c : cases) {
    clear_local_table();
    const std::size_t yahoo_before = hits(kYahooSearch);
    EXPECT_EQ(codes_of(search(c.query)), c.expected) << c.query;
    EXPECT_EQ(hits(kYahooSearch) - yahoo_before, c.yahoo_asked ? 1u : 0u) << c.query;
  }
  EXPECT_EQ(hits(kFuyaoSearch), 0u) << "every query found something before the Fuyao step";
  EXPECT_EQ(catalogue_hits(), 5u) << "the catalogue is loaded once";
  EXPECT_TRUE(health("tickflow:search").last_latency_ms.has_value());
  EXPECT_TRUE(health("yahoo:search").last_latency_ms.has_value());
}

// After the start-up sync the local table answers first; TickFlow's own search is then not asked.
TEST_F(TickerSearchTest, LocalTableAnswersFirstAfterTheSync) {
  sync_catalogue();
  struct Case {
    std::string query;
    Codes expected;
    bool yahoo_asked;
  };
  const Case cases[] = {
      {"600519", {"600519.SH"}, false},
      {"黄金", {"XAUUSD.METAL", "GC.METAL", "518880.SH"}, false},
      {"00700", {"00700.HK"}, false},
      {"AAPL", {"AAPL.US", "AAPLW.US"}, false},
      // Letters with only A-share hits still go to Yahoo; Yahoo's 510300.SH repeats a local entry
      // and is dropped, so the local fields stay.
      {"ETF", {"510300.SH", "518880.SH", "SPY.US"}, true},
  };
  for (const Case& c : cases) {
    const std::size_t yahoo_before = hits(kYahooSearch);
    const auto found = search(c.query);
    EXPECT_EQ(codes_of(found), c.expected) << c.query;
    EXPECT_EQ(hits(kYahooSearch) - yahoo_before, c.yahoo_asked ? 1u : 0u) << c.query;
    if (c.query == "ETF") {
      ASSERT_EQ(found.size(), 3u);
      EXPECT_EQ(found[0].name, "沪深300ETF");
      EXPECT_EQ(found[0].asset_type, "etf");
      EXPECT_EQ(found[2].asset_type, "ETF");
    }
  }
  EXPECT_EQ(health("tickflow:search").last_latency_ms, std::nullopt) << "the catalogue search was never asked";
  EXPECT_EQ(catalogue_hits(), 5u);
}

TEST_F(TickerSearchTest, OnlineFindingsAreStoredUnderOnlineAndAnswerLaterSearches) {
  EXPECT_EQ(codes_of(search("茅台")), (Codes{"600520.SH", "600519.SH"}));
  EXPECT_EQ(codes_of(search("maotai")), (Codes{"600519.SH"}));
  EXPECT_EQ(*state_->storage->count_instruments(), 2) << "the two catalogue hits; Yahoo's row overwrote one";
  EXPECT_TRUE(state_->storage->get_catalog_group_updated_at("ONLINE")->has_value());

  // The next search of a stored code is a local hit, with the fields of the later (Yahoo) store;
  // the catalogue search, which would answer "a-share", is not asked.
  const auto found = search("600519");
  EXPECT_EQ(codes_of(found), (Codes{"600519.SH"}));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].asset_type, "STOCK");
  EXPECT_EQ(found[0].exchange, "SH");
}

TEST_F(TickerSearchTest, BlankQueryGivesExactlyTheFeaturedList) {
  for (const char* blank : {"", "  ", "\u3000 \t"}) {
    EXPECT_EQ(codes_of(search(blank)), codes_of(providers::tickflow::featured_default_tickers())) << '"' << blank << '"';
  }
  EXPECT_EQ(service_.request_count(), 0u);
  EXPECT_EQ(*state_->storage->count_instruments(), 0);
  EXPECT_TRUE(state_->health->snapshot().size() == 8u) << "no health entry was recorded";
}

// --- the last resorts: Fuyao with a key, then the demo list --------------------------------------

TEST_F(TickerSearchTest, FuyaoIsAskedWithAKeyOnlyWhenNothingElseFound) {
  service_.route(kYahooSearch, fakes::Reply::status_only(500));
  struct Case {
    std::string key;
    std::string query;
    Codes expected;
    std::size_t fuyao_requests;
  };
  const Case cases[] = {
      {"", "maotai", {}, 0},                     // no key: the demo list, which has no such row
      {"   ", "maotai", {}, 0},                  // a blank key is no key
      {"demo-key", "maotai", {"600519.SH"}, 1},  // Fuyao's entry
      {"demo-key", "zzzz", {}, 2},               // Fuyao finds nothing; the demo list neither
      {"", "宁德", {"300750.SZ"}, 2},            // the catalogue finds it; Fuyao is not asked
  };
  for (const Case& c : cases) {
    set_key(c.key);
    EXPECT_EQ(codes_of(search(c.query)), c.expected) << c.key << "/" << c.query;
    EXPECT_EQ(hits(kFuyaoSearch), c.fuyao_requests) << c.key << "/" << c.query;
  }
  const auto request = service_.requests_to(kFuyaoSearch).front();
  EXPECT_EQ(query_of(request), "maotai");
}

TEST_F(TickerSearchTest, DemoListAnswersWhenEveryServiceFails) {
  for (const char* group : {"SH", "SZ", "BJ", "HK", "US"}) {
    service_.route(catalog_test::instruments_path(kTickflow, group), fakes::Reply::status_only(500));
  }
  service_.route(kYahooSearch, fakes::Reply::status_only(500));
  service_.route(kFuyaoSearch, fakes::Reply::status_only(500));
  set_key("demo-key");
  const auto found = search("五粮液");
  EXPECT_EQ(codes_of(found), (Codes{"000858.SZ"}));
  EXPECT_NE(log_.find("tickflow search_tickers failover: 拉取 US 标的列表 HTTP 500\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("yahoo search_tickers failover: Yahoo 搜索 HTTP 500\n"), std::string::npos) << log_;
  EXPECT_NE(log_.find("fuyao search_tickers error: "), std::string::npos) << log_;
}

TEST_F(TickerSearchTest, FailedKeyReadEndsTheSearchWithTheStorageText) {
  (void)state_->storage->connection().with([](storage::sqlite::Connection&) -> util::Status {
    throw std::runtime_error("fails while holding the storage lock");
  });
  ::testing::internal::CaptureStderr();
  auto found = MarketDataRouter::search_tickers(*state_, "zzzz");
  ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), storage::kPoisonedText);

  // A search that finds something first never reads the key.
  ::testing::internal::CaptureStderr();
  auto gold = MarketDataRouter::search_tickers(*state_, "黄金");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(gold.ok()) << gold.error();
  EXPECT_EQ(codes_of(*gold), (Codes{"XAUUSD.METAL", "GC.METAL", "518880.SH"}));
}

// --- provider health under the scope "search" ---------------------------------------------------

TEST_F(TickerSearchTest, HealthRecordsSearchFailuresUnderTheSearchScope) {
  set_key("demo-key");
  service_.route(kYahooSearch, fakes::Reply::status_only(500));
  service_.route(kFuyaoSearch, fakes::Reply::status_only(502));
  for (int i = 0; i < 2; ++i) search("maotai");
  EXPECT_NE(log_.find("yahoo search_tickers failover: Yahoo 搜索 HTTP 500\n"), std::string::npos) << log_;

  const auto yahoo = health("yahoo:search");
  EXPECT_EQ(yahoo.consecutive_failures, 2u);
  EXPECT_FALSE(yahoo.available) << "the second failure starts a cool-down";
  EXPECT_EQ(yahoo.last_error, std::optional<std::string>("Yahoo 搜索 HTTP 500"));
  EXPECT_EQ(health("fuyao:search").consecutive_failures, 2u);
  EXPECT_EQ(health("yahoo").consecutive_failures, 0u) << "unscoped entries stay untouched";
  EXPECT_EQ(health("fuyao").consecutive_failures, 0u);
  EXPECT_TRUE(health("tickflow:search").available) << "an empty catalogue answer is a success";

  // Cooling down, Yahoo and Fuyao are skipped silently.
  const std::size_t yahoo_before = hits(kYahooSearch);
  const std::size_t fuyao_before = hits(kFuyaoSearch);
  search("maotai");
  EXPECT_EQ(hits(kYahooSearch), yahoo_before);
  EXPECT_EQ(hits(kFuyaoSearch), fuyao_before);
  EXPECT_EQ(log_, "");
}

TEST_F(TickerSearchTest, CatalogueFailuresCountOnlyWhenTheyAreUpstreamKinds) {
  struct Case {
    int status;
    std::uint32_t failures_after_two;
  };
  // 404 reads as "not found" (printed, not counted); 500 as an upstream error (counted).
  for (const Case c : {Case{404, 0}, Case{500, 2}}) {
    SCOPED_TRACE(c.status);
    state_->health->reset_all();
    for (const char* group : {"SH", "SZ", "BJ", "HK", "US"}) {
      service_.route(catalog_test::instruments_path(kTickflow, group), fakes::Reply::status_only(c.status));
    }
    for (int i = 0; i < 2; ++i) search("maotai");
    EXPECT_NE(log_.find("tickflow search_tickers failover: 拉取 US 标的列表 HTTP " + std::to_string(c.status)),
              std::string::npos)
        << log_;
    EXPECT_EQ(health("tickflow:search").consecutive_failures, c.failures_after_two);
  }
  // The catalogue search cooling down with an empty local table: skipped without a line, and
  // Yahoo answers.
  const std::size_t before = catalogue_hits();
  EXPECT_EQ(codes_of(search("maotai")), (Codes{"600519.SH"}));
  EXPECT_EQ(catalogue_hits(), before);
  EXPECT_EQ(log_.find("tickflow"), std::string::npos) << log_;
}

// --- the command -----------------------------------------------------------------------------------

TEST_F(TickerSearchTest, CommandPassesTheQueryAndWritesTheSixKeys) {
  ASSERT_TRUE(state_->storage
                  ->upsert_instruments("ONLINE", {{"QQ.SH", "QQ", "名\"称\\\n", "SSE", "a-share", ""}})
                  .ok());
  struct Case {
    std::string body;
    bool ok;
    std::string payload;
  };
  const Case cases[] = {
      {R"({"query":" QQ.SH "})", true,
       R"([{"thscode":"QQ.SH","ticker":"QQ","name":"名\"称\\\n","exchange":"SSE","asset_type":"a-share","currency":""}])"},
      {R"({"query":"quote"})", true,
       R"([{"thscode":"QTE.US","ticker":"QTE","name":"Say \"hi\" \\ \u0001 腾讯","exchange":"US","asset_type":"STOCK","currency":"USD"}])"},
      {R"({"query":"zzzz","extra":1})", true, "[]"},
      {R"({})", false, "command search_tickers missing required key query"},
  };
  for (const Case& c : cases) {
    const auto [ok, payload] = invoke("search_tickers", c.body);
    EXPECT_EQ(ok, c.ok) << c.body << " -> " << payload;
    EXPECT_EQ(payload, c.payload) << c.body;
  }
  const auto blank = invoke("search_tickers", R"({"query":""})");
  ASSERT_TRUE(blank.first);
  EXPECT_EQ(json::parse(blank.second).size(), 10u);
  EXPECT_EQ(blank.second.rfind(
                R"([{"thscode":"300750.SZ","ticker":"300750","name":"宁德时代","exchange":"SZSE","asset_type":"a-share","currency":"CNY"},)",
                0),
            0u)
      << blank.second;
}

}  // namespace
