// compute_indicators: the request and candle readers, the page's own candles, the empty short-cuts
// and the result form.
#include <gtest/gtest.h>

#include <regex>

#include "commands/compute/compute_fixture.hpp"
#include "indicators/engine.hpp"
#include "indicators/json_io.hpp"

namespace commands {
namespace {

using testing::Answer;
using testing::ComputeCommandTest;
using testing::error;
using testing::ok;

// A piece of JSON to be joined with commas by the caller. Both colours are required arguments, so
// nearly every call here carries them.
constexpr const char* kColours = R"("upColor":"#f23645","downColor":"#089981")";

// Builds the expected answer by calling the engine and its writer directly. The tests using it
// therefore check what the command feeds the engine, not whether the indicator figures are right.
std::string engine_json(const std::vector<models::Candle>& window,
                        const std::vector<indicators::IndicatorRequest>& requests,
                        const std::string& up = "#f23645", const std::string& down = "#089981") {
  return indicators::write_results_json(indicators::compute_indicators(window, requests, up, down));
}

// With an empty description this gives the bare prefix, which the tests use when the exact detail
// does not matter.
std::string requests_error(const std::string& description) {
  return "invalid args `requests` for command `compute_indicators`: " + description;
}

// The page's candles as a JSON array of candle objects.
std::string candles_arg(const std::vector<models::Candle>& bars) {
  return R"("candles":)" + testing::candles_json(bars);
}

TEST_F(ComputeCommandTest, IndicatorsEmptyRequestsAnswerAfterTheLookup) {
  hold(testing::sample_bars(10));
  // The held series lets the lookup succeed, so the empty request list is answered with [].
  EXPECT_EQ(invoke("compute_indicators", args(std::string(R"("requests":[],)") + kColours)), ok("[]"));
  break_candle_lookup();
  // This key is not in memory, so the lookup meets the dropped table. Its failure wins over the
  // empty list, unlike in compute_drawing_analytics, which answers an empty list without looking.
  const std::string other = R"({"thscode":"000001.SZ","timeframe":"1d","adjust":"none","requests":[],)" +
                            std::string(kColours) + "}";
  EXPECT_EQ(invoke("compute_indicators", other), error(testing::kLookupFailure));
}

TEST_F(ComputeCommandTest, PagesOwnCandlesReplaceTheLookupUnlessEmpty) {
  // The two series differ in length and price level, 30 bars from 100 and 12 from 500, so the
  // answer shows which one was used.
  const auto held = testing::sample_bars(30, 100);
  const auto sent = testing::sample_bars(12, 500);
  hold(held);
  // The same request twice, as the engine's type and as JSON; the two have to be changed together.
  const std::vector<indicators::IndicatorRequest> requests = {{"ma", "MA", "main", {{"p1", 3}}}};
  const std::string request = R"("requests":[{"id":"ma","kind":"MA","pane":"main","params":{"p1":3}}],)";
  // An empty list is no list: the held series is used.
  EXPECT_EQ(invoke("compute_indicators", args(request + kColours + R"(,"candles":[])")),
            ok(engine_json(held, requests)));
  EXPECT_EQ(invoke("compute_indicators", args(request + kColours + R"(,"candles":null)")),
            ok(engine_json(held, requests)));
  // Sent bars win even for another instrument whose lookup would fail, and the cut applies to them.
  break_candle_lookup();
  // The object is left open so that one call can close it and the next can add a cutoff first.
  const std::string other = R"({"thscode":"AAPL.US","timeframe":"1d","adjust":"none",)" + request +
                            kColours + "," + candles_arg(sent);
  EXPECT_EQ(invoke("compute_indicators", other + "}"), ok(engine_json(sent, requests)));
  // Cutoff 5 is inclusive and keeps bars 0 to 5, hence the six bars here.
  const std::vector<models::Candle> cut(sent.begin(), sent.begin() + 6);
  EXPECT_EQ(invoke("compute_indicators", other + R"(,"cutoffIndex":5})"), ok(engine_json(cut, requests)));
  // Nothing was cached for the other instrument.
  EXPECT_EQ(state_->get_cached_candles_mem("AAPL.US", "1d", "none"), nullptr);
}

TEST_F(ComputeCommandTest, IndicatorResultsKeepRequestOrderColoursAndUnknownKinds) {
  const auto bars = testing::sample_bars(40);
  hold(bars);
  const std::string answer = value_of(
      "compute_indicators",
      args(R"("requests":[{"id":"x","kind":"NOPE","pane":"sub","params":{}},)"
           R"({"id":"m","kind":"MACD","pane":"sub","params":{}}],"upColor":"UP","downColor":"DN")"));
  // The unknown kind keeps its place at the front with an empty series; it is neither dropped nor
  // an error.
  EXPECT_EQ(answer.rfind(R"([{"id":"x","kind":"NOPE","pane":"sub","series":[]},{"id":"m","kind":"MACD")", 0), 0u)
      << answer.substr(0, 200);
  // The histogram carries per-point colours made of the given texts, written after "value"; the
  // DIF line's points have no "color" key at all.
  EXPECT_TRUE(std::regex_search(answer, std::regex(R"(\{"time":\d+,"value":-?[0-9.e+-]+,"color":"UPbb"\})")));
  // The colour texts are not checked for being colours: "DN" is taken as it is and gets "bb"
  // appended. Both patterns have to match, so the 40 bars must give histogram points of both
  // colours, which matters when changing sample_bars.
  EXPECT_TRUE(std::regex_search(answer, std::regex(R"(\{"time":\d+,"value":-?[0-9.e+-]+,"color":"DNbb"\})")));
  const auto dif = answer.find(R"({"label":"DIF")");
  ASSERT_NE(dif, std::string::npos);
  // The slice runs from the DIF label to the first "]}" after it, where the data array and its
  // series object close, so the other MACD series stay out of the checks.
  const std::string dif_series = answer.substr(dif, answer.find("]}", dif) - dif);
  EXPECT_EQ(dif_series.find("color\":\"U"), std::string::npos);
  // The search starts at "data", so a colour written on the series ahead of its points would not
  // count.
  EXPECT_EQ(dif_series.find(",\"color\"", dif_series.find("\"data\"")), std::string::npos);
  EXPECT_EQ(answer, engine_json(bars, {{"x", "NOPE", "sub", {}}, {"m", "MACD", "sub", {}}}, "UP", "DN"));
}

TEST_F(ComputeCommandTest, IndicatorRequestForms) {
  const auto bars = testing::sample_bars(20);
  hold(bars);
  // Both accepted forms must give this one answer: 10.0 reads like 10, the extra key "x" is
  // ignored, and the array form lists id, kind, pane and params in that order.
  const std::string expected = engine_json(bars, {{"e", "EMA", "main", {{"p1", 5}, {"p2", 10}}}});
  for (const char* requests : {R"([{"id":"e","kind":"EMA","pane":"main","params":{"p1":5,"p2":10.0},"x":1}])",
                               R"([["e","EMA","main",{"p1":5,"p2":10}]])"}) {
    EXPECT_EQ(invoke("compute_indicators", args(std::string(R"("requests":)") + requests + "," + kColours)),
              ok(expected))
        << requests;
  }
  // The array form takes exactly four values, so three and five both fail. In the object form
  // params may be empty but not absent, must be a map, and its values must be numbers, not text
  // such as "5".
  for (const char* requests : {
           R"([["e","EMA","main"]])",
           R"([["e","EMA","main",{},"extra"]])",
           R"([{"id":"e","kind":"EMA","pane":"main","params":{"p1":"5"}}])",
           R"([{"id":"e","kind":"EMA","pane":"main"}])",
           R"([{"id":"e","kind":"EMA","params":{}}])",
           R"([{"id":1,"kind":"EMA","pane":"main","params":{}}])",
           R"([{"id":"e","kind":"EMA","pane":"main","params":[]}])",
           R"(["EMA"])",
           R"(null)",
           R"({"id":"e"})",
       }) {
    const Answer answer = invoke("compute_indicators",
                                 args(std::string(R"("requests":)") + requests + "," + kColours));
    EXPECT_FALSE(answer.ok) << requests;
    EXPECT_EQ(answer.payload.rfind(requests_error(""), 0), 0u) << requests << ": " << answer.payload;
  }
  // requests null is a wrong type, not an absent list.
  EXPECT_EQ(invoke("compute_indicators", args(std::string(R"("requests":null,)") + kColours)),
            error(requests_error("invalid type: null, expected a sequence")));
}

TEST_F(ComputeCommandTest, IndicatorCandleForms) {
  hold(testing::sample_bars(5));
  // Ends with a comma so that the candles argument can follow directly.
  const std::string head = R"("requests":[{"id":"v","kind":"VOL","pane":"sub","params":{}}],)" +
                           std::string(kColours) + ",";
  // Two sent bars against five held ones, so falling back to the held series would show. The
  // second date_ms is 0 and does not match its time, which is accepted.
  const std::vector<models::Candle> sent = {{1700000000, 1700000000000, 1, 2, 0.5, 1.5, 10, 20},
                                            {1700086400, 0, 1.5, 2.5, 1, 2, 11, 21}};
  // The array form gives the fields in the order time, date_ms, open, high, low, close, volume,
  // turnover.
  const std::string as_arrays =
      R"("candles":[[1700000000,1700000000000,1,2,0.5,1.5,10,20],[1700086400,0,1.5,2.5,1,2,11,21]])";
  // Equal answers alone would also come from two equal failures, so the next check pins the actual
  // result.
  EXPECT_EQ(invoke("compute_indicators", args(head + as_arrays)), invoke("compute_indicators", args(head + candles_arg(sent))));
  EXPECT_EQ(invoke("compute_indicators", args(head + as_arrays)),
            ok(engine_json(sent, {{"v", "VOL", "sub", {}}})));
  // Both times must be integers that fit a signed 64-bit value; 9223372036854775808 is one too
  // many. Prices must be numbers but may be written without a fraction. An array needs exactly
  // eight values, so seven and nine fail, and turnover may not be left out.
  for (const char* candles : {
           R"([{"time":1.7e9,"date_ms":0,"open":1,"high":1,"low":1,"close":1,"volume":1,"turnover":1}])",
           R"([{"time":1700000000,"date_ms":0.5,"open":1,"high":1,"low":1,"close":1,"volume":1,"turnover":1}])",
           R"([{"time":1700000000,"date_ms":0,"open":1,"high":1,"low":1,"close":1,"volume":1}])",
           R"([{"time":1700000000,"date_ms":0,"open":"1","high":1,"low":1,"close":1,"volume":1,"turnover":1}])",
           R"([[1700000000,0,1,1,1,1,1]])",
           R"([[1700000000,0,1,1,1,1,1,1,1]])",
           R"([[1.7e9,0,1,1,1,1,1,1]])",
           R"([[1700000000,0,1,1,null,1,1,1]])",
           R"([[9223372036854775808,0,1,1,1,1,1,1]])",
           R"({"time":1})",
           R"(7)",
       }) {
    // Everything in head is valid, so the candles argument alone can cause the refusal.
    const Answer answer = invoke("compute_indicators", args(head + R"("candles":)" + candles));
    EXPECT_FALSE(answer.ok) << candles;
    EXPECT_EQ(answer.payload.rfind("invalid args `candles` for command `compute_indicators`: ", 0), 0u)
        << candles << ": " << answer.payload;
  }
}

TEST_F(ComputeCommandTest, IndicatorArgumentsFailInReadingOrder) {
  // With the table gone, a lookup made before all arguments are read would replace these messages
  // with the lookup failure.
  break_candle_lookup();
  EXPECT_EQ(invoke("compute_indicators", args(R"("requests":[],"downColor":"#089981")")),
            error("command compute_indicators missing required key upColor"));
  EXPECT_EQ(invoke("compute_indicators", args(R"("requests":[],"upColor":"#f23645")")),
            error("command compute_indicators missing required key downColor"));
  // The requests before upColor and the downColor after it are valid, so only the wrong type can
  // be reported.
  EXPECT_EQ(invoke("compute_indicators", args(R"("requests":[],"upColor":1,"downColor":"x")")),
            error("invalid args `upColor` for command `compute_indicators`: invalid type: integer `1`, "
                  "expected a string"));
  // A bad request list is reported before the missing colour that follows it.
  EXPECT_EQ(invoke("compute_indicators", args(R"("requests":{})")),
            error(requests_error("invalid type: map, expected a sequence")));
  // Both colours are present here, which leaves the missing request list as the only fault.
  EXPECT_EQ(invoke("compute_indicators", args(std::string(kColours))),
            error("command compute_indicators missing required key requests"));
}

}  // namespace
}  // namespace commands
