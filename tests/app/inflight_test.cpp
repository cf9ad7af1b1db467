/*
 * Checks that concurrent requests for one key share a single run. The first lease to join leads,
 * later ones wait, and publishing or dropping the leader wakes them and frees the key for a new
 * leader.
 */
#include "app/inflight.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

app::CandleKey key() { return {"300750.SZ", "1d", "forward"}; }

models::CandleResponse response(std::string source) {
  return {"300750.SZ", "1d", "forward", std::move(source), false, std::nullopt, {}};
}

}  // namespace

TEST(Inflight, JoinersReceiveTheLeadersResult) {
  app::InflightTable table;
  auto leader = table.join(key());
  ASSERT_TRUE(leader.leads());
  std::vector<std::thread> joiners;
  std::vector<std::string> sources(4);
  for (int i = 0; i < 4; ++i) {
    // Joining happens here and not in the thread: a thread that started late could join after the
    // publish and become a leader itself.
    auto lease = table.join(key());
    ASSERT_FALSE(lease.leads());
    // The lease moves into its thread, and each thread writes only its own slot of `sources`, so
    // no lock is needed.
    joiners.emplace_back([&sources, i, lease = std::move(lease)] {
      auto outcome = lease.wait();
      sources[i] = outcome.ok() ? outcome->source : outcome.error();
    });
  }
  EXPECT_EQ(table.size(), 1u);
  leader.publish(response("tencent"));
  for (auto& t : joiners) t.join();
  for (const auto& s : sources) EXPECT_EQ(s, "tencent");
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.join(key()).leads());  // a later request leads again
}

TEST(Inflight, ADroppedLeaderReleasesItsJoinersAndEntry) {
  app::InflightTable table;
  // Held in an optional so that the test can destroy the leader at a chosen point without a
  // publish.
  std::optional<app::InflightLease> leader(table.join(key()));
  auto joiner = table.join(key());
  leader.reset();  // an early return of the leader
  auto outcome = joiner.wait();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), app::kInflightDroppedText);
  EXPECT_EQ(table.size(), 0u);
}

TEST(Inflight, ALeaseRemovesOnlyItsOwnEntry) {
  app::InflightTable table;
  auto first = table.join(key());
  // An error ends the run just as a result does, so the next join leads.
  first.publish(util::make_error("timeout: x"));
  auto second = table.join(key());  // a new leader for the same key
  ASSERT_TRUE(second.leads());
  // The key now belongs to `second`; if the old lease removed entries by key alone, it would take
  // away the new leader's entry and the join below would lead.
  first.publish(response("late"));  // a second publish does nothing
  EXPECT_EQ(table.size(), 1u);
  auto joiner = table.join(key());
  EXPECT_FALSE(joiner.leads());
  second.publish(response("yahoo"));
  EXPECT_EQ(joiner.wait()->source, "yahoo");
  EXPECT_EQ(table.size(), 0u);
}
