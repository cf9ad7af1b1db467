// get_snapshots: a thin pass-through to the router's quote routing.

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "commands/candles/candle_fixture.hpp"
#include "models/json_forms.hpp"
#include "providers/router/market_data_router.hpp"

namespace candles_test {
namespace {

using commands::testing::error;
using commands::testing::ok;

class SnapshotCommandsTest : public CandleCommandTest {};

TEST_F(SnapshotCommandsTest, AnEmptyListAnswersAnEmptyListWithoutAnyRequest) {
  EXPECT_EQ(invoke("get_snapshots", R"({"thscodes":[]})"), ok("[]"));
  // The count is checked as well, because an answer of [] alone would not show that no request
  // went out.
  EXPECT_EQ(service_.request_count(), 0u);
}

TEST_F(SnapshotCommandsTest, CodesReachTheRouterExactlyAsSent) {
  // Every quote service fails: A-share codes still get demo quotes, one per code as given.
  service_.route_prefix("/", fakes::Reply::status_only(503));
  // The first code keeps its leading space and lower-case suffix and the last two are equal, so
  // trimming, upper-casing or dropping duplicates on the way would change the answer or the count
  // of three.
  const std::vector<std::string> codes = {" 600519.sh", "600519.SH", "600519.SH"};
  const std::string answered = value_of("get_snapshots", nlohmann::json({{"thscodes", codes}}).dump());

  // The expected JSON comes from the same router call on the same state, so no quote figures are
  // written here. Fallback has to be allowed, since the service answers 503.
  auto direct = providers::router::MarketDataRouter::get_snapshots(*state_, codes, /*allow_fallback=*/true);
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(answered, models::to_json(direct->snapshots));
  EXPECT_EQ(nlohmann::json::parse(answered).size(), 3u);
}

TEST_F(SnapshotCommandsTest, TheCodeListMustBeAListOfTexts) {
  EXPECT_EQ(invoke("get_snapshots", "{}"), error("command get_snapshots missing required key thscodes"));
  // One wrong element refuses the whole list, even with a valid code before it.
  EXPECT_EQ(invoke("get_snapshots", R"({"thscodes":["600519.SH",1]})"),
            error("invalid args `thscodes` for command `get_snapshots`: invalid type: integer `1`, expected a string"));
  EXPECT_EQ(service_.request_count(), 0u);
}

}  // namespace
}  // namespace candles_test
