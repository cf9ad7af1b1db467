/*
 * Checks the record of provider failures and the cool-downs that follow from it. Failures and
 * successes are recorded under a bare provider key or a provider:scope key, and the tests read the
 * effect back through snapshot() and is_available_scoped(). Time moves only through the fake clock
 * shared with the object under test, so cool-downs can be checked to the millisecond. Much of the
 * care goes into how a bare entry and its scoped entries influence each other.
 */
#include "providers/health/provider_health.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/testing/fake_clock.hpp"

namespace {

using namespace std::chrono_literals;
using providers::health::ProviderHealth;
using runtime::testing::FakeClock;

// The result points into rows, or is null when the name is missing. Calls that pass
// health.snapshot() directly must use the pointer within the same expression, because the
// temporary list is gone after it.
const models::ProviderHealthStatus* find_row(const std::vector<models::ProviderHealthStatus>& rows,
                                             std::string_view name) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.provider == name; });
  return it == rows.end() ? nullptr : &*it;
}

class ProviderHealthTest : public ::testing::Test {
 protected:
  // Declared before health, whose constructor receives it; the shared pointer lets a test advance
  // the time that health reads.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  ProviderHealth health{clock};
};

TEST_F(ProviderHealthTest, EmptyMapHasEightFixedRows) {
  const auto rows = health.snapshot();
  // Rows for these ids exist before anything is recorded, in this order, and start as available.
  const char* ids[] = {"tickflow", "tencent", "yahoo", "fuyao", "sina_cn_minute", "binance", "okx", "sina_global"};
  ASSERT_EQ(rows.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(rows[i], (models::ProviderHealthStatus{ids[i], true, 0, 0, std::nullopt, std::nullopt}));
  }
}

TEST_F(ProviderHealthTest, CooldownSteps) {
  struct Step {
    std::uint32_t failures;
    bool available;
    std::uint64_t remaining;
  };
  // Count after each failure -> cool-down: 1 none, 2-3 60 s, 4+ 180 s.
  const Step steps[] = {{1, true, 0}, {2, false, 60}, {3, false, 60}, {4, false, 180}, {5, false, 180}};
  for (const Step& step : steps) {
    health.record_failure_scoped("tencent", "cn", "upstream error: boom");
    const auto rows = health.snapshot();
    const auto* row = find_row(rows, "tencent:cn");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->consecutive_failures, step.failures);
    EXPECT_EQ(row->available, step.available) << step.failures;
    EXPECT_EQ(row->cooldown_remaining_secs, step.remaining) << step.failures;
    EXPECT_EQ(row->last_error, "upstream error: boom");
    EXPECT_EQ(health.is_available_scoped("tencent", "cn"), step.available);
    // Scoped failures leave the bare row untouched, however many there are.
    EXPECT_EQ(*find_row(rows, "tencent"), (models::ProviderHealthStatus{"tencent", true, 0, 0, {}, {}}));
  }
}

TEST_F(ProviderHealthTest, CooldownPassesButCountStaysArmed) {
  health.record_failure_scoped("yahoo", "us", "e");
  health.record_failure_scoped("yahoo", "us", "e");
  // Two failures started 60 s of cool-down, so 59 s later one second is left.
  clock->advance(59s);
  EXPECT_EQ(find_row(health.snapshot(), "yahoo:us")->cooldown_remaining_secs, 1u);
  clock->advance(500ms);
  EXPECT_EQ(find_row(health.snapshot(), "yahoo:us")->cooldown_remaining_secs, 1u);  // half a second left: 1
  // Now 60.001 s have passed and the provider is available again, but the count of 2 remains. That
  // is why the next failure blocks it at once instead of being treated as a first one.
  clock->advance(501ms);
  EXPECT_TRUE(health.is_available_scoped("yahoo", "us"));
  health.record_failure_scoped("yahoo", "us", "e");  // count 3: re-armed at once
  EXPECT_FALSE(health.is_available_scoped("yahoo", "us"));
  EXPECT_EQ(find_row(health.snapshot(), "yahoo:us")->cooldown_remaining_secs, 60u);
}

TEST_F(ProviderHealthTest, ScopedSuccessTouchesBareLatencyButKeepsBareCooldown) {
  health.record_failure("tencent", "bare");
  health.record_failure_scoped("tencent", "cn", "scoped");
  // The bare entry has one failure and is not cooling down, so this scoped success clears its
  // count and error and sets its latency too.
  health.record_success_scoped("tencent", "cn", 42);
  auto rows = health.snapshot();
  EXPECT_EQ(*find_row(rows, "tencent:cn"), (models::ProviderHealthStatus{"tencent:cn", true, 0, 0, 42, {}}));
  EXPECT_EQ(*find_row(rows, "tencent"), (models::ProviderHealthStatus{"tencent", true, 0, 0, 42, {}}));

  health.record_failure("tencent", "bare");
  health.record_failure("tencent", "bare");  // bare cool-down
  // Now the bare entry is cooling down after two failures. The scoped success updates its latency
  // to 7 but must leave count, error and cool-down alone, or one working scope would lift a block
  // on the whole provider.
  health.record_success_scoped("tencent", "cn", 7);
  rows = health.snapshot();
  const auto* bare = find_row(rows, "tencent");
  EXPECT_EQ(bare->consecutive_failures, 2u);
  EXPECT_FALSE(bare->available);
  EXPECT_EQ(bare->last_latency_ms, 7u);
  EXPECT_EQ(bare->last_error, "bare");
  // A provider-wide cool-down blocks every scope; the scoped row does not show it.
  EXPECT_FALSE(health.is_available_scoped("tencent", "hk"));
  EXPECT_FALSE(health.is_available_scoped("tencent", "cn"));
  EXPECT_TRUE(find_row(rows, "tencent:cn")->available);
  // Even after it passed, a scoped success does not clear the bare entry.
  clock->advance(61s);
  health.record_success_scoped("tencent", "cn", 8);
  EXPECT_EQ(find_row(health.snapshot(), "tencent")->consecutive_failures, 2u);
  // A success recorded on the bare key itself is what clears the count.
  health.record_success("tencent", 9);
  EXPECT_EQ(find_row(health.snapshot(), "tencent")->consecutive_failures, 0u);
}

TEST_F(ProviderHealthTest, ResetRemovesOnlyTheExactKey) {
  health.record_failure("fuyao", "a");
  health.record_failure_scoped("fuyao", "cn", "b");
  health.record_failure_scoped("fuyao", "cn", "b");
  // Resetting the bare key leaves fuyao:cn with its two failures, so that scope stays unavailable.
  health.reset("fuyao");
  auto rows = health.snapshot();
  EXPECT_EQ(find_row(rows, "fuyao")->consecutive_failures, 0u);
  EXPECT_FALSE(find_row(rows, "fuyao:cn")->available);
  // A scoped entry is reset by its full key, and its extra row then drops out of the snapshot.
  health.reset("fuyao:cn");
  EXPECT_EQ(health.snapshot().size(), 8u);
  health.record_failure("other", "x");
  EXPECT_EQ(health.snapshot().size(), 9u);  // a bare id outside the fixed list gets its own row
  health.reset_all();
  EXPECT_EQ(health.snapshot().size(), 8u);
}

TEST_F(ProviderHealthTest, EmptyScopeIsBareKeyAndErrorTextIsCleaned) {
  // The text is 7 letters, 2 control characters and 300 times x. The control characters are
  // removed without a replacement, which leaves 307 characters; these are cut to 200 and an
  // ellipsis is added. The empty scope puts the entry under the plain okx key.
  health.record_failure_scoped("okx", "", std::string("bad\nline\x01") + std::string(300, 'x'));
  const auto rows = health.snapshot();
  const auto* row = find_row(rows, "okx");
  ASSERT_TRUE(row->last_error.has_value());
  EXPECT_EQ(row->last_error->substr(0, 9), "badlinexx");
  EXPECT_EQ(row->last_error->find('\x01'), std::string::npos);
  // The ellipsis takes several bytes in UTF-8, so its size is computed rather than counted as one.
  EXPECT_EQ(row->last_error->size(), 200u + std::string("…").size());
  EXPECT_EQ(providers::health::health_key("x", std::nullopt), "x");
  EXPECT_EQ(providers::health::health_key("x", "cn"), "x:cn");
}

// Fractions are cut, not rounded: 1999 µs gives 1, and 2 s plus 3.999999 ms gives 2003. A negative
// span gives 0 instead of wrapping round to a huge unsigned number.
TEST(ElapsedMsTest, TruncatesToWholeMilliseconds) {
  EXPECT_EQ(providers::health::elapsed_ms(std::chrono::microseconds(1999)), 1u);
  EXPECT_EQ(providers::health::elapsed_ms(std::chrono::seconds(2) + std::chrono::nanoseconds(3'999'999)), 2003u);
  EXPECT_EQ(providers::health::elapsed_ms(-std::chrono::seconds(1)), 0u);
}

}  // namespace
