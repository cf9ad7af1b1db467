// The frame shared by the three compute commands: argument order, the replay cut, the candle
// lookup's failures and empty series, the worker's failure texts, overlapping calls.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "commands/compute/compute_fixture.hpp"
#include "commands/compute_frame.hpp"

namespace commands {
namespace {

using testing::Answer;
using testing::ComputeCommandTest;
using testing::error;
using testing::ok;

// Each command with valid own arguments, so that the frame's arguments decide the outcome.
struct Member {
  const char* name;
  // A piece of JSON without outer braces or a comma at either end, since args() and the tests add
  // those around it.
  const char* own_args;
};
// The request lists must not be empty. compute_drawing_analytics answers an empty list before its
// lookup, so the lookup failure test would get [] instead of the error.
const Member kMembers[] = {
    {"compute_indicators", R"("requests":[{"id":"m","kind":"MA","pane":"main","params":{"p1":2}}],)"
                           R"("upColor":"#f23645","downColor":"#089981")"},
    {"compute_drawing_analytics", R"("requests":[{"id":"d","kind":"frvp","t1":0,"t2":9999999999}])"},
    {"transform_candles", R"("style":"heikin_ashi")"},
};

TEST_F(ComputeCommandTest, CutoffMustBeANonNegativeIntegerAndFailsBeforeAnyLookup) {
  // With the table gone and nothing held, a command that looked up candles before reading the
  // cutoff would answer the lookup failure instead of the texts below.
  break_candle_lookup();
  // The number's written form decides, not its value: 3.0 is whole and still refused. The message
  // shows the parsed value, so 1e2 is reported as 100.0.
  const struct {
    const char* value;
    const char* description;
  } rows[] = {
      {"-1", "invalid value: integer `-1`, expected usize"},
      {"2.5", "invalid type: floating point `2.5`, expected usize"},
      {"\"3\"", "invalid type: string \"3\", expected usize"},
      {"3.0", "invalid type: floating point `3.0`, expected usize"},
      {"1e2", "invalid type: floating point `100.0`, expected usize"},
      {"true", "invalid type: boolean `true`, expected usize"},
      {"[3]", "invalid type: sequence, expected usize"},
  };
  for (const Member& member : kMembers) {
    for (const auto& row : rows) {
      const std::string body = args(std::string(member.own_args) + R"(,"cutoffIndex":)" + row.value);
      EXPECT_EQ(invoke(member.name, body),
                error(std::string("invalid args `cutoffIndex` for command `") + member.name + "`: " +
                      row.description))
          << body;
    }
  }
}

TEST_F(ComputeCommandTest, SeriesKeyIsReadFirstInOrder) {
  for (const Member& member : kMembers) {
    const std::string name = member.name;
    const std::string own = member.own_args;
    // All three key parts are absent and the cutoff is invalid, yet thscode is the one reported,
    // so the key is read before the cutoff.
    EXPECT_EQ(invoke(name, "{" + own + R"(,"cutoffIndex":-1})"),
              error("command " + name + " missing required key thscode"));
    EXPECT_EQ(invoke(name, R"({"thscode":"600519.SH","adjust":"forward",)" + own + "}"),
              error("command " + name + " missing required key timeframe"));
    EXPECT_EQ(invoke(name, R"({"thscode":"600519.SH","timeframe":"1d",)" + own + "}"),
              error("command " + name + " missing required key adjust"));
    // A null key part counts as present with the wrong type, not as missing.
    EXPECT_EQ(invoke(name, R"({"thscode":null,"timeframe":"1d","adjust":"forward",)" + own + "}"),
              error("invalid args `thscode` for command `" + name +
                    "`: invalid type: null, expected a string"));
  }
}

TEST_F(ComputeCommandTest, CutoffNamesTheLastIncludedCandle) {
  const auto bars = testing::sample_bars(5);
  hold(bars);
  // The index is inclusive, so cutoff 2 keeps three bars. A cutoff past the end keeps all five,
  // also for the largest 64-bit unsigned value, where adding one to get a count would wrap to 0. A
  // null means the same as an absent key.
  const struct {
    const char* cutoff;  // null: key absent
    std::size_t kept;
  } rows[] = {{"0", 1}, {"2", 3}, {"4", 5}, {"5", 5}, {"18446744073709551615", 5}, {"null", 5},
              {nullptr, 5}};
  for (const auto& row : rows) {
    const std::string cut = row.cutoff ? std::string(R"(,"cutoffIndex":)") + row.cutoff : "";
    const std::vector<models::Candle> window(bars.begin(), bars.begin() + static_cast<long>(row.kept));
    // The style "candles" gives the bars back unchanged, which makes the answer a direct view of
    // the window the frame passed on.
    EXPECT_EQ(invoke("transform_candles", args(R"("style":"candles")" + cut)),
              ok(testing::candles_json(window)))
        << (row.cutoff ? row.cutoff : "absent");
  }
}

TEST_F(ComputeCommandTest, LookupFailureTextReachesThePageUnchanged) {
  // Nothing is held in memory in this test, so each command has to go to the dropped table.
  break_candle_lookup();
  for (const Member& member : kMembers) {
    EXPECT_EQ(invoke(member.name, args(member.own_args)), error(testing::kLookupFailure)) << member.name;
  }
}

TEST_F(ComputeCommandTest, EmptySeriesAnswersAnEmptyList) {
  make_lookup_empty();
  for (const Member& member : kMembers) {
    // Cutoff 0 asks for one bar where there is none, so the cut must be bounded by the series
    // length here too.
    EXPECT_EQ(invoke(member.name, args(std::string(member.own_args) + R"(,"cutoffIndex":0)")), ok("[]"))
        << member.name;
  }
}

TEST(ComputeWorker, AWorkerThatThrowsAnswersTheCommandsFailureText) {
  // The expected texts are written out beside the constants, so changing a constant's wording
  // fails the test.
  const struct {
    std::string_view prefix;
    const char* text;
  } rows[] = {{compute::kIndicatorWorkerFailure, "指标计算线程异常: "},
              {compute::kDrawingAnalyticsWorkerFailure, "画线数值计算线程异常: "},
              {compute::kTransformWorkerFailure, "异构 K 线转换线程异常: "}};
  for (const auto& row : rows) {
    // A standard exception adds its what() text after the prefix. The thrown 42 further down has
    // no such text, so its message ends at "the worker failed".
    auto failed = compute::run_worker<int>(row.prefix, []() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), std::string(row.text) + "the worker failed: boom");
    auto odd = compute::run_worker<int>(row.prefix, []() -> int { throw 42; });
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error(), std::string(row.text) + "the worker failed");
  }
  auto done = compute::run_worker<std::string>(compute::kTransformWorkerFailure,
                                               [] { return std::string("fine"); });
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(*done, "fine");
}

TEST_F(ComputeCommandTest, OverlappingCallsEachAnswerTheirOwnWindow) {
  const auto bars = testing::sample_bars(40);
  hold(bars);
  std::vector<std::future<Answer>> answers;
  // All 24 calls are started before the first result is awaited, which lets them overlap. The
  // windows hold 1 to 24 of the 40 bars, so no two are alike and an answer given to the wrong call
  // shows up as a mismatch.
  for (std::size_t cut = 0; cut < 24; ++cut) {
    // The cut is captured by value because the loop variable moves on while the thread runs.
    answers.push_back(std::async(std::launch::async, [this, cut] {
      return invoke("transform_candles",
                    args(R"("style":"candles","cutoffIndex":)" + std::to_string(cut)));
    }));
  }
  for (std::size_t cut = 0; cut < answers.size(); ++cut) {
    const std::vector<models::Candle> window(bars.begin(), bars.begin() + static_cast<long>(cut) + 1);
    EXPECT_EQ(answers[cut].get(), ok(testing::candles_json(window))) << cut;
  }
}

}  // namespace
}  // namespace commands
