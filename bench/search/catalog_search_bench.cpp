// Ranked searches over a 15,000-instrument catalogue: the TickFlow client's in-memory catalogue
// (loaded once from a loopback service) and the local catalogue table.

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_service.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "runtime/testing/fake_clock.hpp"
#include "storage/storage.hpp"

namespace {

// Rows of the five groups in the proportions of the real lists: 9,000 A-shares and funds with
// Chinese names, 2,500 Hong Kong codes with leading zeros, 3,500 US tickers with Latin names.
std::map<std::string, nlohmann::json> make_groups() {
  static const char* const kWords[] = {"中国", "平安", "银行", "科技", "能源", "医药", "电子", "茅台",
                                       "股份", "控股", "集团", "新材", "智能", "证券", "传媒", "汽车"};
  static const char* const kLatin[] = {"Apple", "Micro", "Global", "Energy", "Systems",
                                       "Holdings", "Bio", "Capital", "Networks", "Foods"};
  static const char* const kPrefixes[] = {"600", "601", "000", "002", "300", "688"};
  std::map<std::string, nlohmann::json> groups;
  // The keys double as the symbol suffix and as the exchange part of the service path, so all
  // three have to agree.
  for (const char* g : {"SH", "SZ", "BJ", "HK", "US"}) groups[g] = nlohmann::json::array();
  for (int i = 0; i < 15000; ++i) {
    char code[16];
    std::string group, name, type = "stock";
    if (i < 9000) {
      std::snprintf(code, sizeof code, "%s%03d", kPrefixes[i % 6], i / 6 % 1000);
      // Prefixes 600, 601 and 688 go to SH. Of the rest, one entry in thirty goes to BJ: 3 does,
      // while 9 has the same prefix but goes to SZ. That gives 4,500 SH, 4,200 SZ and 300 BJ rows.
      group = i % 6 < 2 || i % 6 == 5 ? "SH" : (i % 30 == 3 ? "BJ" : "SZ");
      name = std::string(kWords[i % 16]) + kWords[(i / 16) % 16];
      // Marks 530 of the 9,000 mainland rows as funds, spread evenly because 17 shares no factor
      // with the 6 prefixes or the 16 words.
      if (i % 17 == 0) type = "ETF";
    } else if (i < 11500) {
      std::snprintf(code, sizeof code, "%05d", i - 9000 + 1);
      group = "HK";
      name = std::string(kWords[i % 16]) + kWords[(i / 7) % 16] + "-W";
    } else {
      std::string ticker;
      // Base-26 digits of i, lowest first, so 14999 gives XEWA; the four digits are enough to make
      // each ticker distinct.
      for (int n = i; ticker.size() < 4; n /= 26) ticker.push_back(static_cast<char>('A' + n % 26));
      std::snprintf(code, sizeof code, "%s", ticker.c_str());
      group = "US";
      name = std::string(kLatin[i % 10]) + " " + kLatin[(i / 10) % 10] + " Inc.";
    }
    groups[group].push_back({{"symbol", std::string(code) + "." + group},
                             {"exchange", group},
                             {"code", code},
                             {"name", name},
                             {"type", type}});
  }
  return groups;
}

// Runs a loopback service, a client that reads from it and a local table, all filled from the same
// rows so that both searches cover the same instruments.
struct Catalogue {
  fakes::FakeService service;
  std::shared_ptr<runtime::testing::FakeClock> clock = std::make_shared<runtime::testing::FakeClock>();
  std::unique_ptr<providers::tickflow::TickFlowClient> client;
  std::filesystem::path dir;
  std::unique_ptr<storage::Storage> store;

  Catalogue() {
    for (auto& [group, rows] : make_groups()) {
      // The /v1 here pairs with the one added to the client's base URL below; changing one alone
      // would make the catalogue requests miss their routes.
      service.route("/v1/exchanges/" + group + "/instruments",
                    fakes::Reply::json(nlohmann::json({{"data", rows}}).dump()));
    }
    providers::tickflow::TickFlowOptions options;
    options.base_url = service.base_url() + "/v1";
    options.clock = clock;
    // The sleeper works on the same fake clock as the client, so the two agree on the time.
    options.sleeper = std::make_shared<runtime::testing::FakeSleeper>(clock);
    client = std::make_unique<providers::tickflow::TickFlowClient>(options);
    dir = std::filesystem::temp_directory_path() / ("tivoro-bench-search-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, so that the table holds only
    // the rows synced below.
    std::filesystem::remove_all(dir);
    auto opened = storage::Storage::open(dir / "tivoro.sqlite3", clock);
    if (!opened.ok()) std::abort();
    store = std::move(opened).value();
    // The sync fills both the local table and the in-memory catalogue.
    auto written = client->sync_catalog_to_storage(*store);
    // The count is 9,000 + 2,500 + 3,500. A partial catalogue would make searches look faster than
    // they are, so the run stops; changing the row count in make_groups means changing it here
    // too.
    if (!written.ok() || *written != 15000) std::abort();
  }
  ~Catalogue() {
    // Lets go of the database before the files under it are deleted.
    store.reset();
    std::filesystem::remove_all(dir);
  }
};

Catalogue& catalogue() {
  // Created on the first call and kept through a pointer that is not deleted, so the service,
  // client and store stay usable until the process ends.
  static Catalogue* held = new Catalogue();
  return *held;
}

void BM_MemoryCatalogueSearch(benchmark::State& state, const char* query) {
  // Fetching the client before the loop keeps the one-time load and sync out of the timings.
  const auto& client = *catalogue().client;
  for (auto _ : state) {
    auto result = client.search_tickers(query, 40);
    benchmark::DoNotOptimize(result);
  }
}

// Uses the same queries and the same 40 as the in-memory search, so the two sets of figures can be
// set side by side.
void BM_LocalTableSearch(benchmark::State& state, const char* query) {
  auto& store = *catalogue().store;
  for (auto _ : state) {
    auto result = store.search_instruments(query, 40);
    benchmark::DoNotOptimize(result);
  }
}

// Registers one benchmark per query for the function given. The last line of the macro already
// ends in a semicolon, so its uses need none.
#define SEARCH_QUERIES(BM)                                                       \
  BENCHMARK_CAPTURE(BM, code_600519, "600519")->Unit(benchmark::kMicrosecond);   \
  BENCHMARK_CAPTURE(BM, name_maotai_zh, "茅台")->Unit(benchmark::kMicrosecond);  \
  BENCHMARK_CAPTURE(BM, us_aapl, "aapl")->Unit(benchmark::kMicrosecond);         \
  BENCHMARK_CAPTURE(BM, hk_numeric_700, "700")->Unit(benchmark::kMicrosecond);   \
  BENCHMARK_CAPTURE(BM, single_letter_a, "a")->Unit(benchmark::kMicrosecond);

SEARCH_QUERIES(BM_MemoryCatalogueSearch)
SEARCH_QUERIES(BM_LocalTableSearch)

}  // namespace

BENCHMARK_MAIN();
