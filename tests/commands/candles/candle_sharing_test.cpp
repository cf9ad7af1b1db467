// get_candles requests that meet in the in-flight table: one fetch for identical requests, its
// outcome for every waiter, forced requests leading anew, and leaders that end without an outcome.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/app_state.hpp"
#include "commands/candle_commands.hpp"
#include "commands/candles/candle_fixture.hpp"
#include "models/json_forms.hpp"

namespace candles_test {
namespace {

using commands::CandleQuery;
using commands::CandleSeams;
using Outcome = util::Result<models::CandleResponse>;

const CandleQuery kQuery{"600519.SH", "1d", "forward", false};
// Differs from kQuery in the force flag alone, so both compete for the same in-flight entry.
const CandleQuery kForced{"600519.SH", "1d", "forward", true};

models::CandleResponse answered_by(std::string source) {
  return {"600519.SH", "1d", "forward", std::move(source), false, std::nullopt, weekday_bars(2024, 3, 5, 3, 10)};
}

std::string source_or_error(const std::optional<Outcome>& outcome) {
  if (!outcome) return "<none>";
  return outcome->ok() ? (*outcome)->source : "error: " + outcome->error();
}

// Runs get_candles on real threads and learns through on_lease whether a request leads a fetch or
// waits for one, so a test can wait for a role instead of sleeping. The threads write into locals
// of the test, so they must be joined before those locals go out of scope.
class CandleSharingTest : public CandleCommandTest {
 protected:
  // Runs one request on a thread of its own, its outcome kept in `into`.
  void start(const CandleQuery& query, std::optional<Outcome>& into) {
    threads_.emplace_back([this, query, &into] { into.emplace(commands::get_candles(handle_, *state_, query, seams_)); });
  }
  void join_all() {
    for (auto& t : threads_) t.join();
    // Cleared so that a test can start and join again; joining the same thread twice would throw.
    threads_.clear();
  }

  CandleSeams seams_;
  Counter leaders_, waiters_;
  std::vector<std::thread> threads_;

  void SetUp() override {
    CandleCommandTest::SetUp();
    seams_.on_lease = [this](bool leads) { (leads ? leaders_ : waiters_).add(); };
  }
};

TEST_F(CandleSharingTest, TwoIdenticalRequestsMakeOneRouterFetchAndBothGetItsAnswer) {
  const auto bars = weekday_bars(2024, 3, 5, 30, 100);
  Gate gate;
  service_.route_prefix(kTencentQuotePrefix, [](const auto&) { return fakes::Reply::status_only(404); });
  service_.route(kTickflowKlines, [&](const fakes::RecordedRequest&) {
    gate.pass();
    return fakes::Reply::json(tickflow_klines_body(bars));
  });

  std::array<std::optional<Outcome>, 2> outcomes;
  for (auto& outcome : outcomes) start(kQuery, outcome);
  // Which of the two threads leads is left to the scheduler, so the test waits for roles, not for
  // a given thread. Opening the gate before the second request has joined could let the fetch
  // finish first, and there would be nothing left to share.
  gate.wait_for_arrivals(1);  // the leader is fetching ...
  waiters_.wait_for(1);       // ... and the other request waits for it
  gate.open();
  // Joined before the assertions, since a failed ASSERT leaves the test, and a thread destroyed
  // while joinable ends the process.
  join_all();

  EXPECT_EQ(service_.requests_to(kTickflowKlines).size(), 1u);
  EXPECT_EQ(leaders_.value(), 1u);
  ASSERT_TRUE(outcomes[0]->ok()) << outcomes[0]->error();
  ASSERT_TRUE(outcomes[1]->ok()) << outcomes[1]->error();
  EXPECT_EQ((*outcomes[0])->source, "tickflow");
  EXPECT_EQ(models::to_json(**outcomes[0]), models::to_json(**outcomes[1]));
  EXPECT_EQ(state_->inflight.size(), 0u);
}

TEST_F(CandleSharingTest, EveryWaiterFailsWithTheLeadersErrorText) {
  Gate gate;
  std::atomic<int> fetches{0};
  seams_.fetch = [&](app::AppState&, const shell::AppHandlePtr&, const providers::router::CandleRequest&) -> Outcome {
    ++fetches;
    gate.pass();
    return util::make_error("poisoned lock: another task failed inside");
  };

  std::array<std::optional<Outcome>, 4> outcomes;
  for (auto& outcome : outcomes) start(kQuery, outcome);
  gate.wait_for_arrivals(1);
  waiters_.wait_for(3);
  gate.open();
  join_all();

  EXPECT_EQ(fetches.load(), 1);
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(source_or_error(outcome), "error: poisoned lock: another task failed inside");
  }
  EXPECT_EQ(state_->inflight.size(), 0u);  // the failed leader removed its entry
}

// A forced request takes over the entry while the first fetch still runs, so two fetches are open
// for one key. Waiters stay with the fetch they joined: joined_first gets "first", joined_forced
// and late get "second".
TEST_F(CandleSharingTest, AForcedRequestLeadsAFetchOfItsOwnThatLaterRequestsJoin) {
  std::array<Gate, 2> gates;  // [0] the first fetch, [1] the forced one
  std::atomic<int> fetches{0};
  seams_.fetch = [&](app::AppState&, const shell::AppHandlePtr&, const providers::router::CandleRequest& r) -> Outcome {
    ++fetches;
    gates[r.force_refresh ? 1 : 0].pass();
    return answered_by(r.force_refresh ? "second" : "first");
  };

  std::optional<Outcome> first, joined_first, forced, joined_forced, late;
  start(kQuery, first);
  gates[0].wait_for_arrivals(1);
  start(kQuery, joined_first);
  waiters_.wait_for(1);
  start(kForced, forced);  // does not join: a second fetch starts and takes the entry
  gates[1].wait_for_arrivals(1);
  EXPECT_EQ(state_->inflight.size(), 1u);
  start(kQuery, joined_forced);
  waiters_.wait_for(2);

  gates[0].open();  // the first fetch ends first; it leaves the forced request's entry alone
  threads_[0].join();
  threads_[1].join();
  // Still one entry: a leader that ends may remove only an entry of its own, or the late request
  // would find none and start a third fetch.
  EXPECT_EQ(state_->inflight.size(), 1u);
  threads_.emplace_back([this, &late] { late.emplace(commands::get_candles(handle_, *state_, kQuery, seams_)); });
  waiters_.wait_for(3);

  gates[1].open();
  // Threads 0 and 1 were joined above but keep their places, so the forced, joined_forced and late
  // requests are at 2, 3 and 4.
  for (std::size_t i = 2; i < threads_.size(); ++i) threads_[i].join();
  threads_.clear();

  EXPECT_EQ(fetches.load(), 2);
  EXPECT_EQ(source_or_error(first), "first");
  EXPECT_EQ(source_or_error(joined_first), "first");
  EXPECT_EQ(source_or_error(forced), "second");
  EXPECT_EQ(source_or_error(joined_forced), "second");
  EXPECT_EQ(source_or_error(late), "second");
  EXPECT_EQ(state_->inflight.size(), 0u);
}

TEST_F(CandleSharingTest, WaitersOfALeaderThatThrowsFetchForThemselves) {
  Gate gate;
  std::atomic<int> fetches{0};
  seams_.fetch = [&](app::AppState&, const shell::AppHandlePtr&, const providers::router::CandleRequest&) -> Outcome {
    // The test waits for the first fetch before it starts the other requests, so count 1 is the
    // leader's call.
    if (++fetches == 1) {
      gate.pass();
      throw std::runtime_error("fetch failed abnormally");
    }
    return answered_by("direct");
  };

  std::string leader_failure;
  // Caught on its own thread, because an exception that leaves a thread function ends the process.
  // The text is read only after the join.
  threads_.emplace_back([&] {
    try {
      (void)commands::get_candles(handle_, *state_, kQuery, seams_);
    } catch (const std::exception& e) {
      leader_failure = e.what();
    }
  });
  gate.wait_for_arrivals(1);
  std::array<std::optional<Outcome>, 2> waiting;
  for (auto& outcome : waiting) start(kQuery, outcome);
  waiters_.wait_for(2);
  gate.open();
  join_all();

  EXPECT_EQ(leader_failure, "fetch failed abnormally");
  for (const auto& outcome : waiting) EXPECT_EQ(source_or_error(outcome), "direct");
  // One fetch by the leader that threw and one by each of the two waiters, who do not share again.
  EXPECT_EQ(fetches.load(), 3);
  EXPECT_EQ(state_->inflight.size(), 0u);

  // The key is free again: the next request leads.
  std::optional<Outcome> next;
  start(kQuery, next);
  join_all();
  EXPECT_EQ(source_or_error(next), "direct");
  // The leader that threw and this last request; the waiters fetched without becoming leaders.
  EXPECT_EQ(leaders_.value(), 2u);
}

}  // namespace
}  // namespace candles_test
