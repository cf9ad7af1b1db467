// transform_candles: the Heikin-Ashi form, other styles answering the plain window.
#include <gtest/gtest.h>

#include "commands/compute/compute_fixture.hpp"
#include "providers/heikin_ashi.hpp"

namespace commands {
namespace {

using testing::ComputeCommandTest;
using testing::error;
using testing::ok;

// The cut index is inclusive: 0 leaves one of the two held bars, so the second must not appear in
// the answer. High is the largest of 14, 11 and 11, low the smallest of 8, 11 and 11.
TEST_F(ComputeCommandTest, HeikinAshiOfTheFirstCandle) {
  const std::vector<models::Candle> bars = {{1704124800, 1704124800000, 10, 14, 8, 12, 300, 4000},
                                            {1704211200, 1704211200000, 12, 13, 11, 11.5, 200, 2500}};
  hold(bars);
  // open (10 + 12) / 2, close (10 + 14 + 8 + 12) / 4; time, date_ms, volume and turnover kept.
  EXPECT_EQ(invoke("transform_candles", args(R"("style":"heikin_ashi","cutoffIndex":0)")),
            ok(R"([{"time":1704124800,"date_ms":1704124800000,"open":11,"high":14,"low":8,"close":11,)"
               R"("volume":300,"turnover":4000}])"));
}

// The style is compared byte for byte. A change of case, a space on either side, another name or
// empty text gives the untouched bars, not an error.
TEST_F(ComputeCommandTest, OnlyTheExactStyleNameTransforms) {
  const auto bars = testing::sample_bars(9);
  hold(bars);
  const std::string plain = testing::candles_json(bars);
  const std::string heikin_ashi = testing::candles_json(providers::to_heikin_ashi(bars));
  // Without this check the rows below could pass with the transform never applied.
  ASSERT_NE(plain, heikin_ashi);
  const struct {
    const char* style;
    // Refers to the strings above without copying them, so they must outlive the table.
    const std::string& expected;
  } rows[] = {{"heikin_ashi", heikin_ashi}, {"Heikin_Ashi", plain}, {" heikin_ashi", plain},
              {"heikin_ashi ", plain},      {"candles", plain},     {"", plain}};
  for (const auto& row : rows) {
    EXPECT_EQ(invoke("transform_candles", args(std::string(R"("style":")") + row.style + "\"")), ok(row.expected))
        << '"' << row.style << '"';
  }
  // A cut beyond the last index transforms the whole series.
  EXPECT_EQ(invoke("transform_candles", args(R"("style":"heikin_ashi","cutoffIndex":100)")), ok(heikin_ashi));
  // Index 3 keeps bars 0 to 3, hence four. The expected text is made from the shortened series, so
  // later bars may not influence it.
  const std::vector<models::Candle> first_four(bars.begin(), bars.begin() + 4);
  EXPECT_EQ(invoke("transform_candles", args(R"("style":"heikin_ashi","cutoffIndex":3)")),
            ok(testing::candles_json(providers::to_heikin_ashi(first_four))));
}

TEST_F(ComputeCommandTest, StyleIsARequiredText) {
  // Broken first, so the answers below show that the arguments are checked before the bars are
  // looked up.
  break_candle_lookup();
  EXPECT_EQ(invoke("transform_candles", args("")), error("command transform_candles missing required key style"));
  EXPECT_EQ(invoke("transform_candles", args(R"("style":null)")),
            error("invalid args `style` for command `transform_candles`: invalid type: null, expected a string"));
  EXPECT_EQ(invoke("transform_candles", args(R"("style":7)")),
            error("invalid args `style` for command `transform_candles`: invalid type: integer `7`, expected a "
                  "string"));
}

}  // namespace
}  // namespace commands
