// Every fuzz target over its seed corpus and over the inputs kept in tests/fixtures/fuzz/<target>/
// (each once made a reader crash, hang or break its contract). A target traps on a broken
// contract, so passing means each input was read safely.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "targets/fuzz_targets.hpp"

namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string name;
  std::vector<fs::path> dirs;  // seed folders, then the kept inputs
};

// The lines of fuzz/targets.txt.
std::vector<Listed> listed_targets() {
  std::ifstream in(fs::path(TIVORO_SOURCE_DIR) / "fuzz" / "targets.txt");
  std::vector<Listed> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Listed listed;
    words >> listed.name;
    for (std::string dir; words >> dir;) {
      listed.dirs.push_back(dir.rfind("seeds/", 0) == 0 ? fs::path(TIVORO_SOURCE_DIR) / "fuzz" / dir
                                                         : fs::path(TIVORO_FIXTURES_DIR) / dir);
    }
    listed.dirs.push_back(fs::path(TIVORO_FIXTURES_DIR) / "fuzz" / listed.name);
    out.push_back(std::move(listed));
  }
  return out;
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tivoro-fuzz-replay-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    ::setenv("TIVORO_FUZZ_DATA_DIR", scratch_.c_str(), 1);
  }
  // The command target keeps its database open; the files go, the process ends soon after.
  void TearDown() override { fs::remove_all(scratch_); }
  fs::path scratch_;
};

TEST_F(FuzzReplay, EveryListedTargetReadsItsSeedsAndKeptInputsSafely) {
  const auto listed = listed_targets();
  ASSERT_EQ(listed.size(), fuzz::targets().size());
  for (const Listed& entry : listed) {
    const fuzz::Target* target = fuzz::find_target(entry.name);
    ASSERT_NE(target, nullptr) << entry.name;
    std::size_t replayed = 0;
    for (const fs::path& dir : entry.dirs) {
      if (!fs::is_directory(dir)) continue;
      for (const auto& file : fs::directory_iterator(dir)) {
        if (!file.is_regular_file()) continue;
        const std::vector<std::uint8_t> input = bytes_of(file.path());
        SCOPED_TRACE(file.path().string());
        target->run(fuzz::Input(input.data(), input.size()));
        ++replayed;
      }
    }
    EXPECT_GT(replayed, 0u) << entry.name << " has no seed";
  }
  // The empty input too, which no fixture is.
  for (const fuzz::Target& target : fuzz::targets()) target.run({});
}

}  // namespace
