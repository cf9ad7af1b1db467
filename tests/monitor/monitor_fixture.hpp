#pragma once
// A real AppState over a temporary SQLite store with a fake clock and sleeper, a recording
// application handle, and recording fakes for the router's quotes, the bar sources, the
// notifications and the webhook pushes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app_fixture.hpp"
#include "app/test_app_handle.hpp"
#include "monitor/services.hpp"
#include "runtime/china_time.hpp"
#include "runtime/testing/fake_clock.hpp"
#include "util/text.hpp"

namespace monitor_test {

// Unix milliseconds of a UTC date and time.
inline std::int64_t utc_ms(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return runtime::china_time::days_from_date({y, m, d}) * runtime::china_time::kDayMs +
         ((hh * 60LL + mm) * 60 + ss) * 1000;
}
// Unix milliseconds of a date and time in UTC+8.
inline std::int64_t china_ms(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return utc_ms(y, m, d, hh, mm, ss) - runtime::china_time::kOffsetMs;
}

inline models::Snapshot quote(std::string code, double price, double pct = 0, std::optional<std::int64_t> ts = {}) {
  models::Snapshot s;
  s.thscode = std::move(code);
  s.ticker = s.thscode.substr(0, s.thscode.find('.'));
  s.last_price = price;
  s.price_change_ratio_pct = pct;
  s.timestamp = ts;
  return s;
}

// `count` one-bar-per-`step`-seconds candles starting at `first_s`, closes 10, 11, ...
inline std::vector<models::Candle> bars(std::int64_t first_s, std::size_t count, std::int64_t step = 60) {
  std::vector<models::Candle> out;
  for (std::size_t i = 0; i < count; ++i) {
    const double c = 10.0 + static_cast<double>(i);
    const std::int64_t t = first_s + static_cast<std::int64_t>(i) * step;
    out.push_back({t, t * 1000, c, c + 0.5, c - 0.5, c, 100, 1000});
  }
  return out;
}

inline models::AlertRecord alert(std::string id, std::string symbol, std::string condition, double threshold,
                                 std::int64_t created_at = 1, std::string note = "") {
  models::AlertRecord a;
  a.id = std::move(id);
  a.symbol = std::move(symbol);
  a.name = "名称" + a.id;
  a.condition = std::move(condition);
  a.threshold = threshold;
  a.note = std::move(note);
  a.enabled = true;
  a.created_at = created_at;
  return a;
}

struct SnapshotCall {
  std::vector<std::string> codes;
  bool allow_fallback = false;
};
struct BarCall {
  std::string thscode;
  std::string timeframe;
  std::size_t count = 0;
};
struct Delivery {
  std::string first;  // notification title, or webhook URL
  std::string second;
  std::string third;
};

// Recording fakes behind the MonitorServices seams. Answers are set by the test; `on_fetch` runs
// inside a quote request (to act while a poll is "on the network").
class FakeWorld {
 public:
  std::function<util::Result<providers::router::SnapshotBatch>(const std::vector<std::string>&)> answer =
      [](const std::vector<std::string>&) { return util::Result<providers::router::SnapshotBatch>(providers::router::SnapshotBatch{}); };
  std::function<void()> on_fetch;
  std::function<util::Result<std::vector<models::Candle>>(const BarCall&)> crypto_bars =
      [](const BarCall&) { return util::Result<std::vector<models::Candle>>(util::make_error("none")); };
  std::function<util::Result<std::vector<models::Candle>>(const BarCall&)> cn_bars = crypto_bars;

  monitor::MonitorServices services(std::shared_ptr<runtime::Sleeper> sleeper) {
    monitor::MonitorServices s;
    s.fetch_snapshots = [this](app::AppState&, const std::vector<std::string>& codes, bool allow_fallback) {
      {
        std::lock_guard lock(mutex_);
        snapshot_calls_.push_back({codes, allow_fallback});
      }
      if (on_fetch) on_fetch();
      return answer(codes);
    };
    s.fetch_crypto_bars = [this](app::AppState&, const std::string& code, std::string_view tf, std::size_t n) {
      BarCall call{code, std::string(tf), n};
      record(crypto_calls_, call);
      return crypto_bars(call);
    };
    s.fetch_cn_minute_bars = [this](app::AppState&, const std::string& code, std::string_view tf, std::size_t n) {
      BarCall call{code, std::string(tf), n};
      record(cn_calls_, call);
      return cn_bars(call);
    };
    s.notify = [this](std::string title, std::string body) { record(notifications_, {title, body, ""}); };
    s.push_webhook = [this](std::string url, std::string title, std::string message) {
      record(webhooks_, {url, title, message});
    };
    s.sleeper = std::move(sleeper);
    return s;
  }

  std::vector<SnapshotCall> snapshot_calls() const { return copy(snapshot_calls_); }
  std::vector<BarCall> crypto_calls() const { return copy(crypto_calls_); }
  std::vector<BarCall> cn_calls() const { return copy(cn_calls_); }
  std::vector<Delivery> notifications() const { return copy(notifications_); }
  std::vector<Delivery> webhooks() const { return copy(webhooks_); }

 private:
  template <typename T>
  void record(std::vector<T>& into, T item) {
    std::lock_guard lock(mutex_);
    into.push_back(std::move(item));
  }
  template <typename T>
  std::vector<T> copy(const std::vector<T>& from) const {
    std::lock_guard lock(mutex_);
    return from;
  }
  mutable std::mutex mutex_;
  std::vector<SnapshotCall> snapshot_calls_;
  std::vector<BarCall> crypto_calls_;
  std::vector<BarCall> cn_calls_;
  std::vector<Delivery> notifications_;
  std::vector<Delivery> webhooks_;
};

// A batch whose every quote counts as real-time unless its code is in `not_live`.
inline providers::router::SnapshotBatch batch_of(std::vector<models::Snapshot> quotes,
                                                 const std::vector<std::string>& not_live = {}) {
  providers::router::SnapshotBatch batch;
  for (const auto& q : quotes) {
    if (std::find(not_live.begin(), not_live.end(), q.thscode) == not_live.end()) batch.live_codes.insert(q.thscode);
  }
  batch.snapshots = std::move(quotes);
  return batch;
}

class MonitorTest : public app_test::AppStateTest {
 protected:
  void SetUp() override {
    app_test::AppStateTest::SetUp();
    sleeper_ = std::make_shared<runtime::testing::FakeSleeper>(clock_);
    world_ = std::make_unique<FakeWorld>();
    handle_ = std::make_shared<app_test::TestAppHandle>(dir_);
    handle_->manage(state_);
    services_ = world_->services(sleeper_);
    // No chart symbol and an empty watchlist unless a test sets them.
    state_->active_symbol.set("");
    EXPECT_TRUE(state_->storage->replace_watchlist({}).ok());
  }
  void TearDown() override {
    handle_.reset();
    app_test::AppStateTest::TearDown();
  }

  void watch(const std::vector<std::string>& codes) {
    std::vector<models::WatchlistItem> items;
    for (const auto& c : codes) items.push_back({c, c, c, "", ""});
    ASSERT_TRUE(state_->storage->replace_watchlist(items).ok());
  }
  void store_alert(const models::AlertRecord& a) { ASSERT_TRUE(state_->storage->upsert_alert(a).ok()); }
  std::vector<models::AlertRecord> stored_alerts() { return state_->storage->get_alerts().value(); }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& [name, payload] : handle_->events()) names.push_back(name);
    return names;
  }
  std::vector<nlohmann::json> payloads(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (const auto& [n, payload] : handle_->events()) {
      if (n == name) out.push_back(nlohmann::json::parse(payload));
    }
    return out;
  }

  // Runs the next row of a table on a fresh state, store, handle and fakes.
  void fresh() {
    TearDown();
    SetUp();
  }

  std::unique_ptr<FakeWorld> world_;
  std::shared_ptr<runtime::testing::FakeSleeper> sleeper_;
  std::shared_ptr<app_test::TestAppHandle> handle_;
  monitor::MonitorServices services_;
};

}  // namespace monitor_test
