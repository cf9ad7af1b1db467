// The compute commands as the page calls them: compute_indicators through the dispatch for ten
// indicators over 5,000 held bars (and over 5,000 bars sent with the call), and a 120-bin volume
// profile over 100,000 bars, alone and as a whole drawing-analytics call.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/app_state.hpp"
#include "commands/invoke.hpp"
#include "drawing_analytics/volume_profile.hpp"
#include "models/json_forms.hpp"
#include "shell/app_handle.hpp"
#include "storage/storage.hpp"

namespace {

// Builds a repeatable random walk: the seed is fixed at 42, so equal counts give identical bars in
// each run and timings stay comparable. Bars are 60 seconds apart and each opens at the previous
// close, starting from 100. A count of 0 gives an empty vector.
std::vector<models::Candle> make_candles(std::size_t count) {
  std::vector<models::Candle> candles(count);
  std::uint64_t state = 42;
  auto next = [&state] {
    // The multiply and add wrap modulo 2^64, which is well defined for an unsigned type; a signed
    // state would overflow.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Dropping 11 bits leaves 53, as many as a double holds exactly, and the divisor is 2^53, so
    // the result lies in [0, 1) and never reaches 1.
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  double price = 100;
  for (std::size_t i = 0; i < count; ++i) {
    const double open = price;
    // The draw moves the price by at most 2% either way: from 100 the close lands between 98 and
    // 102. The floor of 1.0 keeps a long walk from sinking towards zero.
    const double close = std::max(1.0, open * (1 + (next() - 0.5) * 0.04));
    const auto t = static_cast<std::int64_t>(1600000000 + i * 60);
    // Values in a braced list are evaluated left to right, so the draws for high, low and volume
    // come in a fixed order; reordering them changes the whole series. High starts from the larger
    // of open and close and low from the smaller, so the bar encloses both.
    candles[i] = {t, t * 1000, open, std::max(open, close) * (1 + next() * 0.01),
                  std::min(open, close) * (1 - next() * 0.01), close, std::floor(next() * 100000), 0};
    price = close;
  }
  return candles;
}

// Stands in for the application shell: events are dropped, windows are reported as created, and
// the state given to manage is what state() hands back to a command.
class BenchHandle final : public shell::AppHandle {
 public:
  bool emit(const std::string&, const std::string&) override { return true; }
  util::Status create_window(const shell::WindowSpec&) override { return util::ok_status(); }
  util::Result<std::filesystem::path> app_data_dir() const override { return std::filesystem::path("/tmp"); }
  std::string version() const override { return "0.1.0"; }
  void restart() override {}
  std::shared_ptr<app::AppState> state() const override { return state_; }
  // Passing null releases the handle's hold on the state, which Bench does before it deletes the
  // database files.
  void manage(std::shared_ptr<app::AppState> state) override { state_ = std::move(state); }

 private:
  std::shared_ptr<app::AppState> state_;
};

// A state over a temporary database, holding `bars` under the key of kKey.
struct Bench {
  std::filesystem::path dir;
  std::shared_ptr<BenchHandle> handle = std::make_shared<BenchHandle>();

  explicit Bench(const std::vector<models::Candle>& bars) {
    // The process id keeps parallel runs apart, but two Bench objects alive at once in one process
    // would share this directory. Each benchmark here therefore holds one at a time as a local.
    dir = std::filesystem::temp_directory_path() / ("tivoro-bench-compute-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto opened = storage::Storage::open(dir / "tivoro.sqlite3");
    auto state = std::make_shared<app::AppState>(std::shared_ptr<storage::Storage>(std::move(opened).value()),
                                                 "300750.SZ");
    // Symbol, timeframe and adjust must match kKey, or the request bodies would name a series that
    // was not put here.
    state->cache_candles("600519.SH", "1m", "forward", bars);
    handle->manage(std::move(state));
  }
  ~Bench() {
    // The constructor moved its state into the handle, so this drops the only reference Bench has
    // to the open storage before its files are removed.
    handle->manage(nullptr);
    std::filesystem::remove_all(dir);
  }

  // Invokes `command` by name and waits for its answer; returns the answer's length.
  std::size_t invoke(const std::string& command, const std::string& body) {
    // The promise is shared with the callback because get() may return here while set_value is
    // still finishing on another thread; a promise on this stack could be destroyed too early.
    auto answered = std::make_shared<std::promise<std::size_t>>();
    auto future = answered->get_future();
    commands::InvokeRequest request;
    request.command = command;
    request.body = body;
    request.app = handle;
    // A refused or failed command is reported as length 0, which the benchmarks treat as an error.
    request.resolver = runtime::OnceResolver([answered](bool ok, std::string payload) {
      answered->set_value(ok ? payload.size() : 0);
    });
    commands::invoke_or_refuse(request);
    return future.get();
  }
};

// A fragment without braces, so that each benchmark can add its own members after a comma.
constexpr const char* kKey = R"("thscode":"600519.SH","timeframe":"1m","adjust":"forward")";

// Also a fragment: the adjacent literals join into a requests array and two colours, with no outer
// braces and no trailing comma. An empty params object sends no periods of its own.
const char* const kTenIndicators =
    R"("requests":[)"
    R"({"id":"1","kind":"MA","pane":"main","params":{"p1":5,"p2":10,"p3":20,"p4":60}},)"
    R"({"id":"2","kind":"EMA","pane":"main","params":{"p1":12,"p2":26}},)"
    R"({"id":"3","kind":"BOLL","pane":"main","params":{}},)"
    R"({"id":"4","kind":"MACD","pane":"sub","params":{}},)"
    R"({"id":"5","kind":"RSI","pane":"sub","params":{}},)"
    R"({"id":"6","kind":"KDJ","pane":"sub","params":{}},)"
    R"({"id":"7","kind":"ATR","pane":"sub","params":{}},)"
    R"({"id":"8","kind":"VOL","pane":"sub","params":{}},)"
    R"({"id":"9","kind":"OBV","pane":"sub","params":{}},)"
    R"({"id":"10","kind":"SUPERTREND","pane":"main","params":{}}],)"
    R"("upColor":"#f23645","downColor":"#089981")";

// The body carries no candles, so the command has to work from the series that Bench cached under
// the same key.
void BM_ComputeIndicatorsTenHeld5000(benchmark::State& state) {
  Bench bench(make_candles(5000));
  const std::string body = std::string("{") + kKey + "," + kTenIndicators + "}";
  std::size_t bytes = 0;
  for (auto _ : state) bytes = bench.invoke("compute_indicators", body);
  if (bytes == 0) state.SkipWithError("the command failed");
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
// invoke blocks on a future, so wall-clock time is measured; the CPU time of this thread would
// leave out work done on another one.
BENCHMARK(BM_ComputeIndicatorsTenHeld5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComputeIndicatorsTenSent5000(benchmark::State& state) {
  const auto bars = make_candles(5000);
  Bench bench({});
  // The 5,000 bars are turned into JSON once, before the loop, so writing that text is not timed
  // while handling it inside the call is. Bench was given an empty series, so the bars come from
  // the body.
  const std::string body = std::string("{") + kKey + "," + kTenIndicators + R"(,"candles":)" +
                           models::to_json(bars) + "}";
  std::size_t bytes = 0;
  for (auto _ : state) bytes = bench.invoke("compute_indicators", body);
  if (bytes == 0) state.SkipWithError("the command failed");
  state.counters["request_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_ComputeIndicatorsTenSent5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Profile120Bins100000(benchmark::State& state) {
  const auto bars = make_candles(100000);
  for (auto _ : state) {
    // The range runs from the first bar's time to the last one's, so the profile spans the whole
    // series.
    auto profile = drawing_analytics::compute_drawing_analytics_one(bars, bars.front().time,
                                                                    bars.back().time, 120);
    benchmark::DoNotOptimize(profile);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}
BENCHMARK(BM_Profile120Bins100000)->Unit(benchmark::kMillisecond);

void BM_DrawingAnalyticsCall100000(benchmark::State& state) {
  const auto bars = make_candles(100000);
  Bench bench(bars);
  // An anchor of 0 lies before the first bar at 1600000000. With the same 100,000 bars and 120
  // bins as BM_Profile120Bins100000, the gap between the two timings shows what the call adds.
  const std::string body = std::string("{") + kKey +
                           R"(,"requests":[{"id":"vp","kind":"anchored_vp","t1":0,"numBins":120}]})";
  std::size_t bytes = 0;
  for (auto _ : state) bytes = bench.invoke("compute_drawing_analytics", body);
  if (bytes == 0) state.SkipWithError("the command failed");
}
BENCHMARK(BM_DrawingAnalyticsCall100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
