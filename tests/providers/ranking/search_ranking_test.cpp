/*
 * Checks how a search query is matched against tickers and how the matches are ordered.
 * ticker_match_class gives each candidate a class from 0, the best, to 6, or none when nothing
 * matches. filter_and_rank_tickers drops those without a class, sorts the rest by class, ticker
 * length and thscode, and then applies the limit. The tests start with single pairs, go on to
 * small lists that isolate one sorting rule, and end with the built-in default list.
 */
#include "providers/search/search_ranking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace providers::tickflow {
namespace {

// Sets the three fields the tests match and sort by; the other three texts stay empty.
models::TickerInfo entry(std::string thscode, std::string ticker, std::string name) {
  return models::TickerInfo{std::move(thscode), std::move(ticker), std::move(name), "", "", ""};
}

std::vector<std::string> codes_of(const std::vector<models::TickerInfo>& list) {
  std::vector<std::string> codes;
  for (const auto& item : list) codes.push_back(item.thscode);
  return codes;
}

const models::TickerInfo kMoutai = entry("600519.SH", "600519", "贵州茅台");
const models::TickerInfo kTencent = entry("00700.HK", "00700", "腾讯控股");
const models::TickerInfo kPingAn = entry("000001.SZ", "000001", "平安银行");
const models::TickerInfo kApple = entry("AAPL.US", "AAPL", "Apple Inc.");
const models::TickerInfo kNvidia = entry("NVDA.US", "NVDA", "NVIDIA Corp.");

struct ClassCase {
  const char* query;
  models::TickerInfo candidate;
  std::optional<int> expected;
};

TEST(TickerMatchClass, FollowsTheSevenTestsInOrder) {
  // The classes are 0 exact code or ticker, 1 same number without leading zeros, 2 code prefix, 3
  // exact name, 4 name prefix, 5 code contains, 6 name contains. The first test that holds
  // decides, so "00700" is 0 while "700" is 1. An empty query is a prefix of any code and gives 2,
  // unless the candidate has an empty code or ticker, which it equals. Blanks are trimmed at the
  // ends but not inside, so "7 00" finds nothing.
  const std::vector<ClassCase> cases = {
      {" 600519 ", kMoutai, 0},
      {"600519.sh", kMoutai, 0},
      {"700", kTencent, 1},
      {"0700", kTencent, 1},
      {"00700", kTencent, 0},
      {"000", kPingAn, 2},  // zeros only: no numeric class, prefix instead
      {"60051", kMoutai, 2},
      {"0519", kMoutai, 5},  // all digits, but 519 is not 600519
      {"sh", kMoutai, 5},
      {"贵州茅台", kMoutai, 3},
      {"贵州", kMoutai, 4},
      {"茅台", kMoutai, 6},
      {"apple", kApple, 4},
      {"aapl", kApple, 0},
      {"AaPl.Us", kApple, 0},
      {"nvidia", kNvidia, 4},
      {"corp", kNvidia, 6},
      {"\u3000aapl\u00a0", kApple, 0},  // Unicode blanks are trimmed
      {"", kMoutai, 2},
      {"   ", kMoutai, 2},
      {"", entry("", "X", "x"), 0},
      {"", entry("X.US", "", "x"), 0},
      {"tesla", kApple, std::nullopt},
      {"7 00", kTencent, std::nullopt},
      // Full Unicode lower-casing of names and query alike.
      {"ÉCOLE", entry("ECO.US", "ECO", "École SA"), 4},
      {"ΣΟΦΙΑ", entry("SOF.US", "SOF", "σοφια"), 3},
      {"ａｂ", entry("AB.US", "AB", "ＡＢ"), 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ticker_match_class(c.query, c.candidate), c.expected) << "query [" << c.query << "] " << c.candidate.thscode;
  }
}

TEST(FilterAndRankTickers, OrdersByClassThenTickerLengthThenThscode) {
  const std::vector<models::TickerInfo> candidates = {
      entry("600519.SH", "600519", "贵州茅台"),
      entry("600500.SH", "600500", "中化国际"),
      entry("60.SH", "60", "test"),
  };
  // Both matches are in class 2 with tickers of six characters, so the thscode decides and
  // reverses the input order.
  EXPECT_EQ(codes_of(filter_and_rank_tickers(candidates, "6005", 40)),
            (std::vector<std::string>{"600500.SH", "600519.SH"}));
  // All three share the prefix "6"; 60.SH leads because its ticker is shorter, not because of its
  // code.
  EXPECT_EQ(codes_of(filter_and_rank_tickers(candidates, "6", 40)),
            (std::vector<std::string>{"60.SH", "600500.SH", "600519.SH"}));
}

TEST(FilterAndRankTickers, NameMatchesComeAfterEveryCodeMatch) {
  const std::vector<models::TickerInfo> candidates = {
      entry("ZZ.US", "ZZ", "abc"),             // exact name: class 3
      entry("ABCDEFGH.US", "ABCDEFGH", "x"),   // code prefix: class 2
      entry("XABC.US", "XABC", "y"),           // code contains: class 5
      entry("Q.US", "Q", "the abc fund"),      // name contains: class 6
      entry("ABC.US", "ABC", "z"),             // exact code: class 0
  };
  // An exact name ranks above a code that merely contains the query, so ZZ.US (class 3) stands
  // ahead of XABC.US (class 5). Ticker length cannot override this: Q is the shortest ticker and
  // still comes last.
  EXPECT_EQ(codes_of(filter_and_rank_tickers(candidates, "abc", 40)),
            (std::vector<std::string>{"ABC.US", "ABCDEFGH.US", "ZZ.US", "XABC.US", "Q.US"}));
}

TEST(FilterAndRankTickers, RealQueriesOverAMixedCatalogue) {
  // The added rows are near misses of the defaults, such as 600518 beside 600519 or AAPLX beside
  // AAPL, so a match that is too loose would show up as an extra result.
  std::vector<models::TickerInfo> catalogue = featured_default_tickers();
  catalogue.push_back(entry("600518.SH", "600518", "康美药业"));
  catalogue.push_back(entry("300700.SZ", "300700", "岱勒新材"));
  catalogue.push_back(entry("07000.HK", "07000", "test hk"));
  catalogue.push_back(entry("AAPLX.US", "AAPLX", "Apple Fund"));
  catalogue.push_back(entry("000596.SZ", "000596", "古井贡酒"));
  catalogue.push_back(entry("MAOTAI.US", "MAOTAI", "maotai adr"));

  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  // "maotai" finds just the added row, since the Chinese name is not matched by its romanised
  // form. Queries without a match give an empty list.
  const std::vector<Case> cases = {
      {"600519", {"600519.SH"}},
      {"茅台", {"600519.SH"}},
      {"maotai", {"MAOTAI.US"}},
      {"AAPL", {"AAPL.US", "AAPLX.US"}},
      {"apple", {"AAPL.US", "AAPLX.US"}},
      // 00700 exactly; 300700 merely contains the text.
      {"00700", {"00700.HK", "300700.SZ"}},
      // 700 is 00700 without its zeros; 07000 and 300700 only contain it (shorter ticker first).
      {"700", {"00700.HK", "07000.HK", "300700.SZ"}},
      {"BTC", {}},
      {"黄金", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codes_of(filter_and_rank_tickers(catalogue, c.query, 40)), c.expected) << c.query;
  }
}

TEST(FilterAndRankTickers, EmptyQueryRanksEveryCandidateByTickerLengthThenCode) {
  const std::vector<models::TickerInfo> list = featured_default_tickers();
  // Blanks alone count as an empty query. All rows then fall into one class, so the four-letter
  // tickers come first, then the five-digit and six-digit ones, each group ordered by thscode.
  EXPECT_EQ(codes_of(filter_and_rank_tickers(list, "  ", 40)),
            (std::vector<std::string>{"AAPL.US", "MSFT.US", "NVDA.US", "TSLA.US", "00700.HK", "09988.HK",
                                      "000001.SZ", "300750.SZ", "510300.SH", "600519.SH"}));
  EXPECT_EQ(codes_of(filter_and_rank_tickers(list, "", 3)),
            (std::vector<std::string>{"AAPL.US", "MSFT.US", "NVDA.US"}));
}

TEST(FilterAndRankTickers, LimitCutsTheSortedList) {
  std::vector<models::TickerInfo> candidates;
  // The candidates go in backwards, from T199 down to T100. The result must be T100 to T139; a cut
  // made before sorting would keep T199 to T160 instead.
  for (int i = 99; i >= 0; --i) {
    std::string code = "T" + std::to_string(100 + i);
    candidates.push_back(entry(code + ".US", code, "name"));
  }
  auto result = filter_and_rank_tickers(candidates, "t", 40);
  ASSERT_EQ(result.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(result[i].ticker, "T" + std::to_string(100 + i));
  // A limit of 0 means no results, not an unlimited number.
  EXPECT_TRUE(filter_and_rank_tickers(candidates, "t", 0).empty());
  EXPECT_TRUE(filter_and_rank_tickers(candidates, "nomatch", 40).empty());
}

TEST(FilterAndRankTickers, DuplicatesStayApartInInputOrder) {
  models::TickerInfo first = entry("AAPL.US", "AAPL", "Apple first");
  models::TickerInfo second = entry("AAPL.US", "AAPL", "Apple second");
  // The two AAPL rows tie on class, ticker length and thscode, so their input order has to survive
  // the sort, and neither is dropped as a duplicate. AAPLZ.US goes in first but ends last because
  // its ticker is longer.
  const std::vector<models::TickerInfo> candidates = {entry("AAPLZ.US", "AAPLZ", "z"), first, second};
  auto result = filter_and_rank_tickers(candidates, "aap", 40);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].name, "Apple first");
  EXPECT_EQ(result[1].name, "Apple second");
  EXPECT_EQ(result[2].thscode, "AAPLZ.US");
}

// The default list keeps its own order, which is not the order of ranking: 300750.SZ is first here
// but eighth for an empty query.
TEST(FeaturedDefaultTickers, TenRowsInFixedOrder) {
  auto list = featured_default_tickers();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(codes_of(list), (std::vector<std::string>{"300750.SZ", "600519.SH", "000001.SZ", "510300.SH", "00700.HK",
                                                      "09988.HK", "AAPL.US", "NVDA.US", "MSFT.US", "TSLA.US"}));
  EXPECT_EQ(list[3].name, "沪深300ETF");
  EXPECT_EQ(list[3].asset_type, "etf");
  EXPECT_EQ(list[5].name, "阿里巴巴-W");
  EXPECT_EQ(list[5].exchange, "HKEX");
  EXPECT_EQ(list[5].currency, "HKD");
  EXPECT_EQ(list[9].asset_type, "us-stock");
}

}  // namespace
}  // namespace providers::tickflow
