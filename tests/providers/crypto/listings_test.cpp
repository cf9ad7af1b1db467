/*
 * Checks symbol conversion, the fixed table of listed pairs and the text search over it, by
 * comparing direct calls with literal results. Conversion cases run one input through both
 * exchange forms, so a change to the shared clean-up shows in both columns. Search cases are
 * reduced to their codes, and one separate test looks at the remaining fields. The tests share
 * only the constant table and do not depend on their order.
 */
#include "providers/crypto/listings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace providers::crypto {
namespace {

// Keeps the order and any duplicates of the list, so a comparison with a literal vector also
// checks the order of the matches.
std::vector<std::string> codes_of(const std::vector<models::TickerInfo>& list) {
  std::vector<std::string> codes;
  for (const auto& item : list) codes.push_back(item.thscode);
  return codes;
}

TEST(CryptoSymbols, BinancePairAndOkxInstrumentId) {
  struct Case {
    const char* code;
    const char* pair;
    const char* inst_id;
  };
  // Blanks, case and a repeated suffix are cleaned before the quote is split off:
  // "BTCUSDT.CRYPTO.CRYPTO" gives BTC-USDT. A code that is only a quote (USDT) or ends in no known
  // quote (DOGE) stays whole, without a dash. A foreign suffix such as .US is kept.
  const std::vector<Case> cases = {
      {" btc-usdt.crypto ", "BTCUSDT", "BTC-USDT"},
      {"ETH/BTC.CRYPTO", "ETHBTC", "ETH-BTC"},
      {"BTCUSDT.CRYPTO.CRYPTO", "BTCUSDT", "BTC-USDT"},
      {"BTCUSDC.CRYPTO", "BTCUSDC", "BTC-USDC"},
      {"SOLUSD.CRYPTO", "SOLUSD", "SOL-USD"},
      {"LINKETH.CRYPTO", "LINKETH", "LINK-ETH"},
      {"USDT.CRYPTO", "USDT", "USDT"},
      {"DOGE.CRYPTO", "DOGE", "DOGE"},
      {"BTCUSDT.US", "BTCUSDT.US", "BTCUSDT.US"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_binance_pair(c.code), c.pair) << c.code;
    EXPECT_EQ(to_okx_inst_id(c.code), c.inst_id) << c.code;
  }
}

TEST(CryptoSymbols, CryptoSuffixTest) {
  EXPECT_TRUE(is_crypto_symbol(" btcusdt.crypto"));
  // Only the suffix counts, so a code with nothing in front of it passes too.
  EXPECT_TRUE(is_crypto_symbol(".CRYPTO"));
  EXPECT_TRUE(is_crypto_symbol("ANYTHING.CRYPTO\t"));
  EXPECT_FALSE(is_crypto_symbol("BTCUSDT"));
  EXPECT_FALSE(is_crypto_symbol("BTCUSDT.CRYPTOX"));
}

TEST(CryptoSymbols, IntervalWordsOfTimeframes) {
  // Words outside the minute set fall back to the daily interval, even 1w and 4h. The lookup is
  // case-sensitive: "1m" is a minute, "1M" falls back to a day.
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"1m", "1m", "1m"},   {"5m", "5m", "5m"}, {"15m", "15m", "15m"}, {"30m", "30m", "30m"},
      {"60m", "1h", "1H"},  {"1d", "1d", "1D"}, {"1w", "1d", "1D"},    {"2m", "1d", "1D"},
      {"4h", "1d", "1D"},   {"1M", "1d", "1D"}, {"", "1d", "1D"},
  };
  for (const auto& [timeframe, binance, okx] : cases) {
    EXPECT_EQ(crypto_interval(timeframe).binance, binance) << timeframe;
    EXPECT_EQ(crypto_interval(timeframe).okx, okx) << timeframe;
  }
}

TEST(CryptoListings, SeventeenRowsInOrder) {
  // Must stop the test on a wrong size, because front() and back() are undefined on an empty
  // container.
  ASSERT_EQ(CRYPTO_LISTINGS.size(), 17u);
  EXPECT_EQ(CRYPTO_LISTINGS.front().pair, "BTCUSDT");
  EXPECT_EQ(CRYPTO_LISTINGS.front().name, "比特币 / USDT");
  EXPECT_EQ(CRYPTO_LISTINGS.back().pair, "ETHBTC");
  EXPECT_EQ(CRYPTO_LISTINGS.back().name, "以太坊 / 比特币");
}

TEST(CryptoSearch, MatchesPairNameAndAliases) {
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"btc", {"BTCUSDT.CRYPTO", "ETHBTC.CRYPTO"}},
      {"BTC", {"BTCUSDT.CRYPTO", "ETHBTC.CRYPTO"}},
      {"比特币", {"BTCUSDT.CRYPTO", "ETHBTC.CRYPTO"}},
      {"大饼", {"BTCUSDT.CRYPTO"}},
      {"btcusdt", {"BTCUSDT.CRYPTO"}},
      // The aliases BTC and ETH are contained in the query, so both USDT pairs match too.
      {"eth/btc", {"BTCUSDT.CRYPTO", "ETHUSDT.CRYPTO", "ETHBTC.CRYPTO"}},
      {"abcusdt", {"ABCUSDT.CRYPTO"}},
      {"  ", {}},
      {"黄金", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes_of(search_crypto_tickers(c.query)), c.expected) << c.query;
  EXPECT_EQ(search_crypto_tickers("usdt").size(), 16u);
  // Separators alone return the whole table, while the blank query above returns nothing.
  EXPECT_EQ(search_crypto_tickers("/-").size(), 17u);
  EXPECT_EQ(search_crypto_tickers(" / - ").size(), 17u);
}

TEST(CryptoSearch, EntryFieldsAndTheAppendedPair) {
  auto btc = search_crypto_tickers("大饼");
  ASSERT_EQ(btc.size(), 1u);
  EXPECT_EQ(btc[0].ticker, "BTCUSDT");
  EXPECT_EQ(btc[0].name, "比特币 / USDT");
  EXPECT_EQ(btc[0].exchange, "BINANCE");
  EXPECT_EQ(btc[0].asset_type, "crypto");
  EXPECT_EQ(btc[0].currency, "USDT");
  // back() is needed because the query also contains the aliases of the USDT pairs, and ETHBTC is
  // the last listed row.
  EXPECT_EQ(search_crypto_tickers("ETHBTC").back().currency, "BTC");

  // An unlisted pair gets its name from the pair itself and its currency from the ending: ABCUSDT
  // gives USDT.
  auto appended = search_crypto_tickers("abcusdt");
  ASSERT_EQ(appended.size(), 1u);
  EXPECT_EQ(appended[0].ticker, "ABCUSDT");
  EXPECT_EQ(appended[0].name, "ABCUSDT (加密货币)");
  EXPECT_EQ(appended[0].currency, "USDT");
  // The alias BTC inside the query matches BTCUSDT; the unlisted pair follows it.
  auto btc_quoted = search_crypto_tickers("xyzbtc");
  EXPECT_EQ(codes_of(btc_quoted), (std::vector<std::string>{"BTCUSDT.CRYPTO", "XYZBTC.CRYPTO"}));
  EXPECT_EQ(btc_quoted.back().currency, "BTC");
  // Not a plausible pair: another quote, or not letters and digits only.
  EXPECT_EQ(codes_of(search_crypto_tickers("qusdt")), std::vector<std::string>{"QUSDT.CRYPTO"});
  EXPECT_TRUE(search_crypto_tickers("abceur").empty());
  EXPECT_TRUE(search_crypto_tickers("ab_cusdt").empty());
}

}  // namespace
}  // namespace providers::crypto
