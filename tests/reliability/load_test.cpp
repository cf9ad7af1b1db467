// Load through the harness: 100 commands of mixed kinds (record writes and reads, candles,
// indicator computation, search) sent at once over HTTP, as many pages would. Every call is
// answered with its own answer, every write lands exactly once, and the database is sound.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "reliability/db_check.hpp"
#include "reliability/harness_process.hpp"

#ifdef TIVORO_HARNESS_EXE

namespace {

using nlohmann::json;

// Work is dealt out by i % 5, so 100 calls make 20 of each kind. The expected ids below are
// derived from the same rule.
constexpr int kCalls = 100;
const std::vector<std::string> kCodes{"600519.SH", "000001.SZ", "AAPL.US", "00700.HK", "BTC-USDT.CC"};

// Sixty daily bars starting at 2024-01-01 UTC, with prices repeating every seven days. For i = 8,
// c is 10.3, so the bar opens at 10.3 and closes at 10.4.
json bars_json() {
  json bars = json::array();
  for (int i = 0; i < 60; ++i) {
    const std::int64_t t = 1'704'067'200 + i * 86'400;
    const double c = 10 + (i % 7) * 0.3;
    bars.push_back({{"time", t}, {"date_ms", t * 1000}, {"open", c}, {"high", c + 0.5}, {"low", c - 0.5},
                    {"close", c + 0.1}, {"volume", 1000 + i}, {"turnover", 0.0}});
  }
  return bars;
}

struct Call {
  std::string command;
  std::string body;
};

// Depends on nothing but `i` and the shared bars, so the checks can work out what call `i` sent
// without storing it. Changing a case here means changing expect_own_answer and the wanted sets
// too.
Call call_for(int i, const json& bars) {
  const std::string id = std::to_string(i);
  switch (i % 5) {
    case 0:
      return {"upsert_drawing",
              json{{"drawing", {{"id", "load-" + id}, {"symbol", "LOAD.SH"}, {"layout_id", "default"},
                                {"tool_type", "trend_line"}, {"points", json::array({json::array({1, i})})},
                                {"style", json::object()}, {"locked", false}, {"visible", true},
                                {"created_at", i}, {"updated_at", i}}}}
                  .dump()};
    case 1:
      return {"get_candles",
              json{{"thscode", kCodes[i % kCodes.size()]}, {"timeframe", "1d"}, {"adjust", "none"}}.dump()};
    case 2:
      // The period runs from 2 to 10, well below the 60 bars supplied; call 7 asks for 2 + 7 = 9.
      // The request id carries `i`, which ties the answer to its call.
      return {"compute_indicators",
              json{{"thscode", "LOAD.SH"}, {"timeframe", "1d"}, {"adjust", "none"}, {"candles", bars},
                   {"requests", json::array({{{"id", "ind-" + id}, {"kind", "MA"}, {"pane", "main"},
                                               {"params", {{"p1", 2 + i % 9}}}}})},
                   {"upColor", "#f23645"}, {"downColor", "#089981"}}
                  .dump()};
    case 3:
      return {"search_tickers", json{{"query", i % 2 == 0 ? "600519" : "BTC"}}.dump()};
    default:
      return {"upsert_alert",
              json{{"alert", {{"id", "alert-" + id}, {"symbol", "LOAD.SH"}, {"name", "load"},
                              {"condition", "price_above"}, {"threshold", 1000000 + i}, {"note", id},
                              {"enabled", true}, {"created_at", i}}}}
                  .dump()};
  }
}

// The answer belongs to call `i`: the same code, the same request id, a list, or null for writes.
void expect_own_answer(int i, const reliability::Envelope& answer) {
  // ASSERT leaves only this helper, so the caller still checks the remaining answers.
  ASSERT_TRUE(answer.ok) << "call " << i << ": " << answer.error;
  switch (i % 5) {
    case 1:
      EXPECT_EQ(answer.value.value("thscode", ""), kCodes[i % kCodes.size()]) << "call " << i;
      EXPECT_FALSE(answer.value["candles"].empty()) << "call " << i;
      break;
    case 2:
      // The shape is checked first because the next line indexes element 0.
      ASSERT_TRUE(answer.value.is_array() && answer.value.size() == 1) << answer.value.dump().substr(0, 200);
      EXPECT_EQ(answer.value[0].value("id", ""), "ind-" + std::to_string(i));
      break;
    case 3:
      EXPECT_TRUE(answer.value.is_array()) << "call " << i;
      break;
    // Covers both kinds of write, remainders 0 and 4.
    default:
      EXPECT_TRUE(answer.value.is_null()) << "call " << i << ": " << answer.value.dump();
  }
}

class Load : public ::testing::Test {};

TEST_F(Load, HundredConcurrentMixedCommandsAreEachAnsweredOnceAndTheStoreStaysSound) {
  const auto dir = reliability::make_temp_dir("tivoro-load");
  ASSERT_FALSE(dir.empty());
  reliability::HarnessProcess harness(dir, dir / "stderr.txt");
  // An empty URL means the harness did not start, and its captured standard error then becomes the
  // failure message.
  ASSERT_FALSE(harness.base_url().empty()) << reliability::read_file(dir / "stderr.txt");

  const json bars = bars_json();
  // Sized before the threads start, so each reader writes to its own element and needs no lock.
  // The vector must not grow while they run.
  std::vector<reliability::Envelope> answers(kCalls);
  // All 100 calls are sent before any answer is read, so they are in flight together.
  std::vector<int> connections;
  for (int i = 0; i < kCalls; ++i) {
    const Call call = call_for(i, bars);
    // A failed send is kept as -1, which holds the positions in step with `i`; read_reply turns it
    // into an error envelope.
    connections.push_back(harness.send_request(call.command, call.body));
  }
  std::vector<std::thread> readers;
  for (int i = 0; i < kCalls; ++i) {
    // `i` is captured by value because the loop changes it while the threads run.
    readers.emplace_back([&, i] { answers[i] = reliability::HarnessProcess::read_reply(connections[i]); });
  }
  // All readers must finish before the answers are read and before the stored records are queried.
  for (auto& reader : readers) reader.join();
  for (int i = 0; i < kCalls; ++i) expect_own_answer(i, answers[i]);

  // Every write is stored exactly once.
  const auto drawings = harness.invoke("get_drawings", R"({"symbol":"LOAD.SH"})");
  ASSERT_TRUE(drawings.ok) << drawings.error;
  // A multiset keeps repeated ids, so a record stored twice makes the comparison fail; a plain set
  // would hide it.
  std::multiset<std::string> drawing_ids;
  for (const auto& d : drawings.value) drawing_ids.insert(d.value("id", ""));
  const auto alerts = harness.invoke("get_alerts");
  ASSERT_TRUE(alerts.ok) << alerts.error;
  std::multiset<std::string> alert_ids;
  for (const auto& a : alerts.value) {
    // get_alerts is called without a symbol, so the alerts of this test are picked out here.
    if (a.value("symbol", "") == "LOAD.SH") alert_ids.insert(a.value("id", ""));
  }
  std::multiset<std::string> want_drawings, want_alerts;
  for (int i = 0; i < kCalls; ++i) {
    if (i % 5 == 0) want_drawings.insert("load-" + std::to_string(i));
    if (i % 5 == 4) want_alerts.insert("alert-" + std::to_string(i));
  }
  EXPECT_EQ(drawing_ids, want_drawings);
  EXPECT_EQ(alert_ids, want_alerts);

  // Checked once while the harness is still running and again after it has stopped, so damage done
  // during shutdown shows up as well. stop() returns true only for exit status 0.
  EXPECT_EQ(reliability::integrity_of(dir / "tivoro.sqlite3"), "ok");
  EXPECT_TRUE(harness.stop());
  EXPECT_EQ(reliability::integrity_of(dir / "tivoro.sqlite3"), "ok");
  // After a failure the directory stays, with the database and stderr.txt in it.
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace

#endif  // TIVORO_HARNESS_EXE
