// Crash safety of the unified series: a child process folds series into the unified table in an
// endless loop and is killed with SIGKILL at random moments. After every kill the database passes
// SQLite's integrity check and every series reads back as exactly the content before or after
// the fold that was running, never a mix of the two.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "reliability/db_check.hpp"
#include "storage/storage.hpp"

namespace {

namespace fs = std::filesystem;
using Bars = std::vector<models::Candle>;

constexpr std::array<const char*, 3> kSeries{"600519.SH", "000001.SZ", "AAPL.US"};
constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kFirstDay = 1'600'000'000 / kDay * kDay;

models::Candle bar(std::int64_t time, double close, double volume) {
  return {time, time * 1000, close, close * 1.01, close * 0.99, close, volume, close * volume};
}

// The bars folded in at `step` of series `s`, given what the series holds. Every third step is a
// replacement (closes about 10% away from what is held, so it conflicts); the others extend the
// series by a run of new days after an overlap of agreeing closes with fresh volumes.
Bars step_input(std::size_t s, std::int64_t step, const Bars& held) {
  Bars input;
  if (step % 3 == 0 || held.empty()) {
    const double close = ((step / 3) % 2 == 0 ? 10.0 : 11.0) + static_cast<double>(s);
    const std::int64_t start = kFirstDay + (step % 5) * kDay;
    for (int i = 0; i < 150; ++i) input.push_back(bar(start + i * kDay, close + i * 0.0001, step));
    return input;
  }
  const std::size_t overlap = std::min<std::size_t>(3, held.size());
  for (std::size_t i = held.size() - overlap; i < held.size(); ++i) {
    input.push_back(bar(held[i].time, held[i].close, static_cast<double>(step)));
  }
  const std::int64_t after = held.back().time;
  for (int i = 1; i <= 20; ++i) input.push_back(bar(after + i * kDay, held.back().close, step));
  return input;
}

// What the series holds after folding `input` into `held`: a replacement when closes conflict,
// otherwise the union by date with the new bars winning.
Bars after_step(std::int64_t step, const Bars& held, const Bars& input) {
  if (step % 3 == 0 && !held.empty()) return input;
  std::map<std::int64_t, models::Candle> byDate;
  for (const auto& c : held) byDate[c.date_ms] = c;
  for (const auto& c : input) byDate[c.date_ms] = c;
  Bars out;
  for (const auto& [date, c] : byDate) out.push_back(c);
  return out;
}

struct Report {
  std::int32_t series;
  std::int32_t step;
};

// The child: folds step after step into every series, reporting each finished fold on `fd`.
[[noreturn]] void run_writer(const fs::path& db, std::array<std::int64_t, kSeries.size()> next_step, int fd) {
  auto opened = storage::Storage::open(db);
  if (!opened.ok()) ::_exit(3);
  auto& store = **opened;
  std::array<Bars, kSeries.size()> held;
  for (std::size_t s = 0; s < kSeries.size(); ++s) {
    auto read = store.get_unified_candles(kSeries[s], "none");
    if (!read.ok()) ::_exit(4);
    held[s] = std::move(read).value();
  }
  for (;;) {
    for (std::size_t s = 0; s < kSeries.size(); ++s) {
      const std::int64_t step = next_step[s]++;
      const Bars input = step_input(s, step, held[s]);
      auto folded = store.merge_or_replace_unified_candles(kSeries[s], "none", input, true);
      if (!folded.ok() || *folded != after_step(step, held[s], input)) ::_exit(5);
      held[s] = std::move(folded).value();
      const Report report{static_cast<std::int32_t>(s), static_cast<std::int32_t>(step)};
      if (::write(fd, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) ::_exit(6);
    }
  }
}

TEST(CrashSafety, KilledWriterLeavesEachSeriesOldOrNewAndTheFileIntact) {
  std::string pattern = (fs::temp_directory_path() / "tivoro-crash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path db = dir / "tivoro.sqlite3";

  std::mt19937 random(20240510);
  std::array<std::int64_t, kSeries.size()> confirmed_step{-1, -1, -1};
  std::array<Bars, kSeries.size()> confirmed;
  int landed_mid_fold = 0;

  for (int round = 0; round < 40; ++round) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::array<std::int64_t, kSeries.size()> next{};
    for (std::size_t s = 0; s < kSeries.size(); ++s) next[s] = confirmed_step[s] + 1;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      run_writer(db, next, fds[1]);
    }
    ::close(fds[1]);

    // Let a random number of folds finish, then kill at a random moment inside the next ones.
    const int folds_before_kill = std::uniform_int_distribution<int>(0, 12)(random);
    std::array<std::int64_t, kSeries.size()> reported = confirmed_step;
    Report report{};
    for (int seen = 0; seen < folds_before_kill && ::read(fds[0], &report, sizeof report) == sizeof report; ++seen) {
      reported[report.series] = report.step;
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with status " << WEXITSTATUS(status);
    while (::read(fds[0], &report, sizeof report) == sizeof report) reported[report.series] = report.step;
    ::close(fds[0]);

    ASSERT_EQ(reliability::integrity_of(db), "ok") << "round " << round;
    auto opened = storage::Storage::open(db);
    ASSERT_TRUE(opened.ok()) << opened.error();
    for (std::size_t s = 0; s < kSeries.size(); ++s) {
      // Replay the reported folds, then the one that may have been running at the kill.
      Bars old_content = confirmed[s];
      for (std::int64_t step = confirmed_step[s] + 1; step <= reported[s]; ++step) {
        old_content = after_step(step, old_content, step_input(s, step, old_content));
      }
      const std::int64_t running = reported[s] + 1;
      const Bars new_content = after_step(running, old_content, step_input(s, running, old_content));
      auto read = (*opened)->get_unified_candles(kSeries[s], "none");
      ASSERT_TRUE(read.ok()) << read.error();
      if (*read == new_content) {
        ++landed_mid_fold;
        confirmed_step[s] = running;
        confirmed[s] = new_content;
      } else {
        ASSERT_EQ(*read, old_content) << "series " << kSeries[s] << " after round " << round
                                      << " is neither before nor after step " << running;
        confirmed_step[s] = reported[s];
        confirmed[s] = old_content;
      }
    }
  }
  // The series moved on through replacements and extensions between the kills.
  RecordProperty("kills_after_an_unreported_commit", landed_mid_fold);
  for (std::size_t s = 0; s < kSeries.size(); ++s) EXPECT_GT(confirmed_step[s], 6) << kSeries[s];
  fs::remove_all(dir);
}

}  // namespace
