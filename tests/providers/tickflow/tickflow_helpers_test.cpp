/*
 * Exercises the TickFlow helpers directly on in-memory data and canned bodies. Wire parsing turns
 * JSON text into column arrays, and the candle conversion then turns those columns into sorted,
 * filtered rows. Parsing is strict about types and duplicate keys, while the conversion is
 * tolerant and drops or zero-fills single values. The symbol passed to the conversion matters only
 * through its market, which decides the volume scaling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/fake_service.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/tickflow/wire.hpp"

namespace {

namespace tf = providers::tickflow;
// Infinity and NaN stand in the columns below for numbers that parse as a double but cannot be
// used as a price or volume.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TickFlowHelpers, IsCnSymbol) {
  // Only the trimmed suffix is examined, without regard to case. A bare ".SH" therefore passes
  // although it has no code, while "SH" fails because the dot is part of the suffix.
  const std::pair<std::string, bool> cases[] = {
      {"600519.SH", true}, {" 600519.sh ", true}, {"000001.SZ", true}, {"430047.bj", true},
      {".SH", true},       {"SH", false},         {"600519.SS", false}, {"", false},
      {"00700.HK", false}, {"AAPL.US", false},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(tf::is_cn_symbol(code), expected) << code;
}

TEST(TickFlowHelpers, AssetTypeAndExchangeName) {
  struct Case {
    std::string group, type, expected;
  };
  // The type is tried first and ignores case for ETF. Types that are not recognised, such as LOF,
  // fall back to the group. The group is matched exactly, so lowercase "hk" ends up as a-share.
  const Case types[] = {
      {"SH", "ETF", "etf"},   {"HK", "etf", "etf"},         {"US", "Index", "index"},
      {"SZ", "CB", "bond"},   {"HK", "bond", "bond"},       {"HK", "LOF", "hk-stock"},
      {"US", "stock", "us-stock"}, {"hk", "stock", "a-share"}, {"SH", "", "a-share"},
  };
  for (const auto& c : types) EXPECT_EQ(tf::map_asset_type(c.group, c.type), c.expected) << c.type;
  // Groups must match exactly, in uppercase and in full; anything else maps to OTHER.
  const std::pair<std::string, std::string> names[] = {
      {"SH", "SSE"}, {"SZ", "SZSE"}, {"BJ", "BSE"},   {"HK", "HKEX"},
      {"US", "US"},  {"sh", "OTHER"}, {"SHX", "OTHER"}, {"", "OTHER"},
  };
  for (const auto& [group, name] : names) EXPECT_EQ(tf::map_exchange_name(group), name) << group;
}

TEST(KlineDataToCandles, UsesTheShortestPriceColumnAndZeroFillsVolume) {
  tf::KlineData data;
  data.timestamp = {1000, 2000, 3000, 4000, 5000};
  data.open = {1, 1, 1, 1, 1};
  // High has four entries while the other price columns have five, so the row count is cut to
  // four.
  data.high = {2, 2, 2, 2};
  data.low = {1, 1, 1, 1, 1};
  data.close = {1.5, 1.5, 1.5, 1.5, 1.5};
  // Volume does not limit the row count: it covers rows 0 to 2, and row 3 reads as zero. The
  // amount column is left empty, so turnover is zero throughout.
  data.volume = {12.5, 1, 1};
  const auto cn = tf::kline_data_to_candles(" 600519.sh", data);
  ASSERT_EQ(cn.size(), 4u);
  // Mainland volume is multiplied by 100, so 12.5 becomes 1250. The leading blank and the
  // lowercase suffix do not prevent this, and Hong Kong and US volumes stay at 12.5.
  EXPECT_DOUBLE_EQ(cn[0].volume, 1250.0);
  EXPECT_DOUBLE_EQ(cn[3].volume, 0.0);
  EXPECT_DOUBLE_EQ(cn[3].turnover, 0.0);
  EXPECT_DOUBLE_EQ(tf::kline_data_to_candles("00700.HK", data)[0].volume, 12.5);
  EXPECT_DOUBLE_EQ(tf::kline_data_to_candles("AAPL.US", data)[0].volume, 12.5);
}

// Nine rows go in and four come out, sorted by time. A close that is zero, negative or infinite
// drops the row, and so does an open that is NaN. A bad volume or amount costs only that value,
// which becomes zero.
TEST(KlineDataToCandles, DropsUnusableRowsAndKeepsTheFirstOfEachSecond) {
  tf::KlineData data;
  //               kept   close0  close<0  closeInf openNaN  negOpen  dupSec   early
  data.timestamp = {5000, 6000, 7000, 8000, 9000, 1'700'000'000'999, 1999, 1000, -1500};
  data.open = {1, 1, 1, 1, kNaN, -3, 1, 2, 1};
  data.high = {2, 2, 2, 2, 2, 2, 2, 2, 2};
  data.low = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  data.close = {1.5, 0, -1, kInf, 1.5, 1.5, 1.5, 1.5, 1.5};
  data.volume = {-1, 1, 1, 1, 1, kInf, 7, 8, 9};
  data.amount = {kNaN, 1, 1, 1, 1, 3, 1, 1, 1};
  const auto candles = tf::kline_data_to_candles("AAPL.US", data);
  ASSERT_EQ(candles.size(), 4u);
  EXPECT_EQ(candles[0].time, -1);  // -1500 ms truncates toward zero
  EXPECT_EQ(candles[0].date_ms, -1500);
  // Both 1999 and 1000 fall in second 1. Ordering by milliseconds before removing duplicates would
  // keep the row at 1000, with volume 8 instead of 7.
  EXPECT_EQ(candles[1].date_ms, 1999);  // same second as 1000: the earlier row in the arrays wins
  EXPECT_DOUBLE_EQ(candles[1].volume, 7.0);
  EXPECT_EQ(candles[2].time, 5);
  EXPECT_DOUBLE_EQ(candles[2].volume, 0.0);    // negative volume
  EXPECT_DOUBLE_EQ(candles[2].turnover, 0.0);  // NaN amount
  EXPECT_EQ(candles[3].time, 1'700'000'000);
  EXPECT_DOUBLE_EQ(candles[3].open, -3.0);  // a negative open with a positive close stays
  EXPECT_DOUBLE_EQ(candles[3].volume, 0.0);   // infinite volume
  EXPECT_DOUBLE_EQ(candles[3].turnover, 3.0);
}

TEST(TickFlowWire, UnreadableBodies) {
  // Duplicate keys are refused at both the outer and the inner level, where a lenient JSON reader
  // would silently keep one of the values.
  const char* unreadable[] = {
      "tickflow/klines_null_element.json", "tickflow/klines_float_timestamp.json",
      "tickflow/klines_duplicate_key.json", "tickflow/klines_duplicate_inner_key.json",
  };
  for (const char* name : unreadable) {
    EXPECT_FALSE(tf::parse_single_kline_response(fakes::fixture(name)).ok()) << name;
  }
  // A null column, text after the closing brace and a message that is not a string each make the
  // whole body unreadable.
  EXPECT_FALSE(tf::parse_single_kline_response(R"({"data":{"open":null}})").ok());
  EXPECT_FALSE(tf::parse_single_kline_response(R"({"data":{}} trailing)").ok());
  EXPECT_FALSE(tf::parse_single_kline_response(R"({"message":5})").ok());
  EXPECT_FALSE(tf::parse_batch_kline_response(fakes::fixture("tickflow/batch_bad_entry.json")).ok());
  EXPECT_FALSE(tf::parse_instruments_response(fakes::fixture("tickflow/instruments_null_name.json")).ok());
  EXPECT_FALSE(tf::parse_instruments_response(fakes::fixture("tickflow/instruments_missing_code.json")).ok());
  EXPECT_FALSE(tf::parse_exchanges_response(fakes::fixture("tickflow/exchanges_no_data.json")).ok());
  // A negative count is rejected, so it cannot reduce a total that is summed from these entries.
  EXPECT_FALSE(tf::parse_exchanges_response(R"({"data":[{"exchange":"SH","count":-1}]})").ok());
}

TEST(TickFlowWire, ReadableBodies) {
  const auto single = tf::parse_single_kline_response(R"({"data":{"close":[1,2.5]},"extra":{"x":1}})");
  ASSERT_TRUE(single.ok()) << single.error();
  ASSERT_TRUE(single->data.has_value());
  // The extra parentheses are required, because the preprocessor would otherwise split the braced
  // list at its comma into two macro arguments.
  EXPECT_EQ(single->data->close, (std::vector<double>{1, 2.5}));
  // Columns absent from the body come back as empty vectors, and the unknown "extra" key is
  // ignored.
  EXPECT_TRUE(single->data->timestamp.empty());
  const auto batch = tf::parse_batch_kline_response(fakes::fixture("tickflow/batch_null_data.json"));
  ASSERT_TRUE(batch.ok());
  // Null data reads as no value, which callers can tell apart from an object that is present but
  // has no entries.
  EXPECT_FALSE(batch->data.has_value());
  const auto rows = tf::parse_instruments_response(fakes::fixture("tickflow/instruments_sh.json"));
  ASSERT_TRUE(rows.ok()) << rows.error();
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].name, "贵州茅台");
  EXPECT_EQ((*rows)[2].name, "");
  EXPECT_EQ((*rows)[2].type, "");
  // A missing list counts as no instruments here, whereas the exchanges parser above rejects a
  // body without data.
  EXPECT_TRUE(tf::parse_instruments_response("{}")->empty());
}

}  // namespace
