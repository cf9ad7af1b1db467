// Ranked catalogue search over a catalogue the size of the five exchange groups together.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "providers/search/search_ranking.hpp"

namespace {

// 15,000 entries: A-shares and funds with Chinese names, Hong Kong codes with leading zeros and
// US tickers with Latin names, in the proportions of the real lists.
std::vector<models::TickerInfo> make_catalogue() {
  static const char* const kWords[] = {"中国", "平安", "银行", "科技", "能源", "医药", "电子", "茅台",
                                       "股份", "控股", "集团", "新材", "智能", "证券", "传媒", "汽车"};
  static const char* const kLatin[] = {"Apple", "Micro", "Global", "Energy", "Systems", "Holdings",
                                       "Bio", "Capital", "Networks", "Foods"};
  std::vector<models::TickerInfo> list;
  list.reserve(15000);
  for (int i = 0; i < 15000; ++i) {
    models::TickerInfo t;
    if (i < 9000) {
      static const char* const kPrefixes[] = {"600", "601", "000", "002", "300", "688"};
      char code[8];
      // The prefix follows i % 6 and the last three digits follow i / 6, so entry 3114 becomes
      // 600519. Six digits and the terminator fit the 8-byte buffer.
      std::snprintf(code, sizeof code, "%s%03d", kPrefixes[i % 6], i / 6 % 1000);
      t.ticker = code;
      // Indexes 0, 1 and 5 are the prefixes 600, 601 and 688, which get .SH; 000, 002 and 300 get
      // .SZ.
      t.thscode = t.ticker + (i % 6 < 2 || i % 6 == 5 ? ".SH" : ".SZ");
      t.name = std::string(kWords[i % 16]) + kWords[(i / 16) % 16];
      t.exchange = "SSE";
      t.asset_type = "a-share";
    } else if (i < 11500) {
      char code[8];
      // Codes run from 00001 to 02500, padded to five digits; entry 9699 becomes 00700, which the
      // two Hong Kong style queries look for.
      std::snprintf(code, sizeof code, "%05d", i - 9000 + 1);
      t.ticker = code;
      t.thscode = t.ticker + ".HK";
      t.name = std::string(kWords[i % 16]) + kWords[(i / 7) % 16] + "-W";
      t.exchange = "HKEX";
      t.asset_type = "hk-stock";
    } else {
      std::string ticker;
      // Writes i in base 26 with the lowest digit first, so 11500 gives IARA. Four digits cover
      // 456,976 values, so no two entries share a ticker; below 17,576 the fourth letter is A.
      for (int n = i; ticker.size() < 4; n /= 26) ticker.push_back(static_cast<char>('A' + n % 26));
      t.ticker = ticker;
      t.thscode = ticker + ".US";
      t.name = std::string(kLatin[i % 10]) + " " + kLatin[(i / 10) % 10] + " Inc.";
      t.exchange = "US";
      t.asset_type = "us-stock";
    }
    list.push_back(std::move(t));
  }
  return list;
}

// Built once, on the first call, and shared by all the queries, which therefore search identical
// data. BM_RankedSearch calls it before the loop, so construction is not timed.
const std::vector<models::TickerInfo>& catalogue() {
  static const std::vector<models::TickerInfo> list = make_catalogue();
  return list;
}

void BM_RankedSearch(benchmark::State& state, const char* query) {
  const auto& list = catalogue();
  for (auto _ : state) {
    auto result = providers::tickflow::filter_and_rank_tickers(list, query, 40);
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK_CAPTURE(BM_RankedSearch, code_600519, "600519")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RankedSearch, name_maotai_zh, "茅台")->Unit(benchmark::kMicrosecond);
// No entry contains this text, as the Chinese names are set without a Latin spelling.
BENCHMARK_CAPTURE(BM_RankedSearch, latin_maotai, "maotai")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RankedSearch, us_aapl, "AAPL")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RankedSearch, hk_00700, "00700")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RankedSearch, numeric_700, "700")->Unit(benchmark::kMicrosecond);
// Apple is either the first or the second word in 665 of the 3,500 US names, so this query has
// many candidates to rank.
BENCHMARK_CAPTURE(BM_RankedSearch, latin_apple, "apple")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RankedSearch, every_entry_single_letter, "a")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
