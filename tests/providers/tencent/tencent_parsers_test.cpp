/*
 * Checks the Tencent and Sina text parsers against canned responses, with no network involved. A
 * security code is first mapped to its Tencent form, and that form is the key under which the
 * quote and daily parsers look up their data. Quote parsing returns a plain list and silently
 * leaves out unusable lines, while the daily and minute parsers return a result that holds either
 * bars or an error text. Bars come out ascending, with one bar per timestamp, and times are epoch
 * values derived from UTC+8 wall-clock text.
 */
#include <gtest/gtest.h>

#include "fakes/fake_service.hpp"
#include "providers/tencent/daily_parser.hpp"
#include "providers/tencent/quote_parser.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tencent/wire_text.hpp"

namespace {

using providers::tencent::TencentQuoteClient;

// This is 15:00:00 in UTC+8, three seconds before the stamp expected from the quote fixtures. The
// gap lets a test tell a time read from the quote apart from the fallback to this value.
constexpr std::int64_t kNow = 1'715'324'400'000;

// The input is trimmed, including the ideographic space U+3000, and the suffix is matched without
// regard to case. Numeric Hong Kong codes are padded to five digits, so both 700 and 0700 become
// hk00700, while A1 is left unpadded. An empty code, a second dot, an unknown suffix or a missing
// suffix gives no value.
TEST(TencentCode, MapsChinaAndHongKongCodesOnly) {
  struct Case {
    std::string thscode;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {" 600519.sh ", "sh600519"}, {"300750.SZ", "sz300750"}, {"430047.BJ", "bj430047"},
      {"700.HK", "hk00700"},       {"0700.HK", "hk00700"},     {"12345.HK", "hk12345"},
      {"A1.HK", "hkA1"},           {"AAPL.US", std::nullopt},  {"600519", std::nullopt},
      {".SH", std::nullopt},       {"1.2.SH", std::nullopt},   {"600519.SHX", std::nullopt},
      {"\u3000600519.SH", "sh600519"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TencentQuoteClient::to_tencent_code(c.thscode), c.expected) << c.thscode;
  }
}

TEST(TencentQuoteParser, ReadsUsableLinesAndSkipsTheRest) {
  // The map leads from the Tencent code back to the code that callers use. Five codes are
  // requested but three snapshots return: sz000001 and sh600000 have no usable line, and neither
  // turns the call into an error.
  const providers::tencent::CodeMap codes = {
      {"sh600519", "600519.SH"}, {"sz000001", "000001.SZ"}, {"sz300750", "300750.SZ"},
      {"sh600000", "600000.SH"}, {"hk00700", "00700.HK"}};
  const auto snapshots = providers::tencent::parse_tencent_response(
      fakes::fixture("tencent/quote_mixed.txt"), codes, kNow);
  // A fatal assertion is needed here because the indexing below would be undefined on a shorter
  // vector.
  ASSERT_EQ(snapshots.size(), 3u);

  const auto& moutai = snapshots[0];
  EXPECT_EQ(moutai.thscode, "600519.SH");
  EXPECT_EQ(moutai.ticker, "600519");
  EXPECT_DOUBLE_EQ(moutai.last_price, 1700.5);
  EXPECT_DOUBLE_EQ(moutai.prev_price, 1690.0);
  EXPECT_DOUBLE_EQ(moutai.open_price, 1695.0);
  EXPECT_DOUBLE_EQ(moutai.price_change, 10.5);
  // Computing 10.5 / 1690.0 * 100 would give about 0.6213, which this comparison would reject, so
  // the expected percent is the two-decimal figure.
  EXPECT_DOUBLE_EQ(moutai.price_change_ratio_pct, 0.62);
  EXPECT_DOUBLE_EQ(moutai.high_price, 1710.0);
  EXPECT_DOUBLE_EQ(moutai.low_price, 1688.0);
  EXPECT_DOUBLE_EQ(moutai.volume, 123'400.0);
  EXPECT_DOUBLE_EQ(moutai.turnover, 567'000.0);
  EXPECT_EQ(moutai.timestamp, 1'715'324'403'000);  // 2024-05-10 07:00:03 UTC

  // Field 3 is 0 and fields 5 and 31..34 are empty: everything falls back to the previous close.
  const auto& fallback = snapshots[1];
  EXPECT_EQ(fallback.thscode, "300750.SZ");
  EXPECT_DOUBLE_EQ(fallback.last_price, 10.5);
  EXPECT_DOUBLE_EQ(fallback.open_price, 10.5);
  EXPECT_DOUBLE_EQ(fallback.high_price, 10.5);
  EXPECT_DOUBLE_EQ(fallback.low_price, 10.5);
  // With the last price replaced by the previous close, the difference is 10.5 - 10.5, so both the
  // change and its percent are zero.
  EXPECT_DOUBLE_EQ(fallback.price_change, 0.0);
  EXPECT_DOUBLE_EQ(fallback.price_change_ratio_pct, 0.0);
  EXPECT_EQ(fallback.timestamp, 1'715'324'403'000);

  const auto& hk = snapshots[2];
  EXPECT_EQ(hk.thscode, "00700.HK");
  EXPECT_DOUBLE_EQ(hk.volume, 1234.0);  // Hong Kong values are not scaled
  EXPECT_DOUBLE_EQ(hk.turnover, 56.7);
  EXPECT_EQ(hk.timestamp, 1'715'328'490'000);  // 2024-05-10 16:08:10 UTC+8
}

TEST(TencentQuoteParser, QuoteTimesAndUnparsableChangeFields) {
  providers::tencent::CodeMap codes;
  // Registers sh600001 to sh600007, one code for each line expected back from the fixture.
  for (int i = 1; i <= 7; ++i) codes["sh60000" + std::to_string(i)] = "60000" + std::to_string(i) + ".SH";
  const auto snapshots = providers::tencent::parse_tencent_response(
      fakes::fixture("tencent/quote_time_variants.txt"), codes, kNow);
  ASSERT_EQ(snapshots.size(), 7u);
  const std::int64_t stamped = 1'715'324'403'000;
  // The first three time variants are readable and give the same instant. The other four are not,
  // and the parser then uses the time passed in instead of dropping the quote.
  const std::int64_t expected[] = {stamped, stamped, stamped, kNow, kNow, kNow, kNow};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(snapshots[i].timestamp, expected[i]) << i;
  // An infinite change reads 0; a percent that does not parse is computed from last and prev.
  EXPECT_DOUBLE_EQ(snapshots[6].price_change, 0.0);
  // Last 10.0 against previous 9.0 gives about 11.11 percent. The change itself stays 0 in this
  // row, so the percent is not derived from the change field.
  EXPECT_DOUBLE_EQ(snapshots[6].price_change_ratio_pct, (10.0 - 9.0) / 9.0 * 100.0);
}

TEST(TencentDailyParser, BuildsRepairedAscendingDailyBars) {
  // The arguments after the text are the Tencent code to look up, the adjustment to prefer and a
  // flag that turns on volume scaling, which the Hong Kong test below switches off.
  const auto bars = providers::tencent::parse_tencent_daily_text(
      fakes::fixture("tencent/daily_qfq.json"), "sz300750", "qfq", true);
  ASSERT_TRUE(bars.ok()) << bars.error();
  ASSERT_EQ(bars->size(), 3u);
  // Daily bars are stamped at midnight UTC+8, which is 16:00 UTC on the day before.
  EXPECT_EQ((*bars)[0].date_ms, 1'715'097'600'000);  // 2024-05-08
  EXPECT_DOUBLE_EQ((*bars)[0].open, 189.5);
  EXPECT_DOUBLE_EQ((*bars)[0].close, 190.1);
  EXPECT_DOUBLE_EQ((*bars)[0].volume, 200'000.0);
  // 2024-05-09: the close-0 row is skipped, the next row with open/high/low 0 repaired to 10.2,
  // and the later row of the same date is dropped.
  const models::Candle may9{1'715'184'000, 1'715'184'000'000, 10.2, 10.2, 10.2, 10.2, 500.0, 0.0};
  EXPECT_EQ((*bars)[1], may9);
  EXPECT_EQ((*bars)[2].date_ms, 1'715'270'400'000);
  EXPECT_EQ((*bars)[2].time, 1'715'270'400);
  EXPECT_DOUBLE_EQ((*bars)[2].turnover, 0.0);
}

// Asking for adjusted rows is a preference, not a requirement: when only unadjusted rows exist
// they are used and no error is raised. With the last argument false, the volume 1234 passes
// through unchanged.
TEST(TencentDailyParser, FallsBackToUnadjustedRowsWithoutScalingHongKong) {
  const auto bars = providers::tencent::parse_tencent_daily_text(
      fakes::fixture("tencent/daily_day_only.json"), "hk00700", "qfq", false);
  ASSERT_TRUE(bars.ok()) << bars.error();
  ASSERT_EQ(bars->size(), 1u);
  EXPECT_DOUBLE_EQ((*bars)[0].close, 380.2);
  EXPECT_DOUBLE_EQ((*bars)[0].volume, 1234.0);
}

TEST(TencentDailyParser, FailureTexts) {
  struct Case {
    std::string fixture;
    std::string expected;
  };
  // The three texts separate how far the lookup got: the code is absent, the code is present
  // without a row array, or rows exist but none of them survives validation.
  const Case cases[] = {
      {"tencent/daily_other_code.json", "腾讯日K未返回 sz300750 数据"},
      {"tencent/daily_no_rows.json", "腾讯日K sz300750 缺少 K 线数组"},
      {"tencent/daily_no_valid_rows.json", "腾讯日K sz300750 未返回有效数据"},
  };
  for (const auto& c : cases) {
    const auto bars = providers::tencent::parse_tencent_daily_text(fakes::fixture(c.fixture),
                                                                   "sz300750", "qfq", true);
    ASSERT_FALSE(bars.ok()) << c.fixture;
    EXPECT_EQ(bars.error(), c.expected);
  }
  // Enters below the text layer with JSON that is already parsed. The entry for the code is an
  // array where an object is expected, and this is reported just like an object that has no rows.
  const auto not_object = providers::tencent::parse_tencent_daily_json(
      nlohmann::json::parse(R"({"data":{"sz300750":[1,2]}})"), "sz300750", "", true);
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(not_object.error(), "腾讯日K sz300750 缺少 K 线数组");

  const auto html = providers::tencent::parse_tencent_daily_text(
      fakes::fixture("tencent/daily_not_json.html"), "sz300750", "qfq", true);
  ASSERT_FALSE(html.ok());
  // Calling rfind with position 0 can only match at the very start, so this is a prefix test. The
  // rest of the message comes from the JSON failure and is not pinned.
  EXPECT_EQ(html.error().rfind("解析腾讯日K JSON 失败: ", 0), 0u) << html.error();
  // The bell character must not appear in the message, even when the failure detail quotes the
  // input.
  EXPECT_EQ(html.error().find('\x07'), std::string::npos);
}

// The feed labels a bar with its end, while the candle carries its start, so the scale in minutes
// is subtracted. For the 10:00 label in UTC+8, 02:00 UTC minus 15 minutes gives 01:45 UTC. The
// three bars therefore start at 09:30, 09:45 and 10:00 local time.
TEST(SinaMinuteParser, StampsBarsOneScaleEarlier) {
  const auto bars =
      providers::tencent::parse_sina_minute_text(fakes::fixture("sina_minute/minute_15m.json"), 15);
  ASSERT_TRUE(bars.ok()) << bars.error();
  ASSERT_EQ(bars->size(), 3u);
  EXPECT_EQ((*bars)[0].date_ms, 1'715'304'600'000);
  EXPECT_EQ((*bars)[1].date_ms, 1'715'305'500'000);  // "2024-05-10 10:00:00" → 01:45 UTC
  EXPECT_EQ((*bars)[1].time, 1'715'305'500);
  EXPECT_DOUBLE_EQ((*bars)[1].close, 190.8);  // the first of the two 10:00 rows
  EXPECT_DOUBLE_EQ((*bars)[1].volume, 123'400.0);
  EXPECT_DOUBLE_EQ((*bars)[1].turnover, 23'543'210.5);
  const models::Candle repaired{1'715'306'400, 1'715'306'400'000, 10.5, 10.6, 10.5, 10.5, 5.0, 0.0};
  EXPECT_EQ((*bars)[2], repaired);
}

TEST(SinaMinuteParser, FailureTexts) {
  struct Case {
    std::string fixture;
    std::string prefix;
  };
  // An empty array is readable but has no data, so it gets its own text. A null or an object is
  // valid JSON too, yet counts as a parse failure because an array is required.
  const Case cases[] = {
      {"sina_minute/empty.json", "A 股分钟 K 线返回空数据"},
      {"sina_minute/null.json", "解析 A 股分钟 K 线失败: "},
      {"sina_minute/object.json", "解析 A 股分钟 K 线失败: "},
      {"tencent/daily_not_json.html", "解析 A 股分钟 K 线失败: "},
  };
  for (const auto& c : cases) {
    const auto bars = providers::tencent::parse_sina_minute_text(fakes::fixture(c.fixture), 15);
    ASSERT_FALSE(bars.ok()) << c.fixture;
    EXPECT_EQ(bars.error().rfind(c.prefix, 0), 0u) << bars.error();
  }
  EXPECT_EQ(providers::tencent::parse_sina_minute_text("[]", 5).error(), "A 股分钟 K 线返回空数据");
}

TEST(TencentWireText, DecimalsAndChinaDates) {
  using providers::tencent::parse_decimal;
  // Surrounding blanks and a leading plus are accepted, though std::from_chars alone would refuse
  // both. The whole remaining text must be a number, so "12abc" gives no value instead of 12.
  EXPECT_EQ(parse_decimal(" 10.5 "), 10.5);
  EXPECT_EQ(parse_decimal("+3"), 3.0);
  EXPECT_EQ(parse_decimal("-2e2"), -200.0);
  EXPECT_FALSE(parse_decimal("").has_value());
  EXPECT_FALSE(parse_decimal("1,000").has_value());
  EXPECT_FALSE(parse_decimal("12abc").has_value());
  // A value that is not a number becomes zero here, so it cannot spread into later arithmetic.
  EXPECT_EQ(providers::tencent::decimal_or_zero("nan"), 0.0);
  EXPECT_EQ(providers::tencent::china_date_text(1'715'270'400'000), "2024-05-10");  // 00:00 UTC+8
  // One millisecond before midnight UTC+8 still belongs to the previous day, which shows that the
  // date is cut in China time and not in UTC.
  EXPECT_EQ(providers::tencent::china_date_text(1'715'270'399'999), "2024-05-09");
  // The largest 64-bit millisecond count lies far beyond any date that can be written as text, so
  // the result is empty.
  EXPECT_FALSE(providers::tencent::china_date_text(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
