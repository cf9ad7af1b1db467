/*
 * Checks the searchable catalog of instruments: ranking, limits, literal matching and the time
 * stamps kept per market group. The fixture first opens a store and then loads eight entries
 * chosen so that one query, "600", meets them in different ways. Searches go through a helper that
 * reduces the results to their codes in ranked order. The last test moves the fake clock between
 * two writes to tell their stamps apart.
 */
#include <gtest/gtest.h>

#include "temp_store.hpp"

using storage_test::StoreTest;

namespace {

models::TickerInfo info(std::string thscode, std::string ticker, std::string name) {
  return {std::move(thscode), std::move(ticker), std::move(name), "SSE", "a-share", "CNY"};
}

std::vector<std::string> codes(const std::vector<models::TickerInfo>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.thscode);
  return out;
}

}  // namespace

class CatalogTest : public StoreTest {
 protected:
  // The base SetUp has to run first because it opens the store that is filled here.
  void SetUp() override {
    StoreTest::SetUp();
    auto stored = store_->upsert_instruments(
        "SH", {info("600519.SH", "600519", "贵州茅台"), info("600.SH", "600", "Six"), info("6000.SH", "6000", "Six K"),
               info("000001.SZ", "000001", "600 Fund"), info("X1600.SH", "X1600", "mid"),
               info("AAPL.US", "aapl", "Apple"), info("12A.SZ", "12A", "u"), info("1_2.SZ", "1_2", "v")});
    ASSERT_TRUE(stored.ok()) << stored.error();
  }
  // A failed search is recorded and answered as an empty list, so a test that expects no hits
  // still fails on an error.
  std::vector<std::string> search(std::string_view q, std::uint64_t limit = 40) {
    auto r = store_->search_instruments(q, limit);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? codes(*r) : std::vector<std::string>{};
  }
};

TEST_F(CatalogTest, RanksExactThenPrefixThenNameThenContains) {
  // 600.SH has the exact ticker, 6000.SH and 600519.SH start with the query, 000001.SZ matches
  // through its name "600 Fund", and X1600.SH merely contains the text.
  EXPECT_EQ(search("600"), (std::vector<std::string>{"600.SH", "6000.SH", "600519.SH", "000001.SZ", "X1600.SH"}));
  // Spaces around the query are trimmed, including the ideographic space U+3000.
  EXPECT_EQ(search(" \u3000600\t"), search("600"));
  EXPECT_EQ(search("AAPL"), (std::vector<std::string>{"AAPL.US"}));
  EXPECT_EQ(search("aapl.us"), (std::vector<std::string>{"AAPL.US"}));
  EXPECT_EQ(search("茅台"), (std::vector<std::string>{"600519.SH"}));
}

TEST_F(CatalogTest, LimitsAndBlankQueries) {
  // A limit of 0 is raised to 1.
  EXPECT_EQ(search("600", 0).size(), 1u);
  EXPECT_EQ(search("600", 2).size(), 2u);
  EXPECT_EQ(search("", 10).size(), 0u);
  EXPECT_EQ(search(" \u3000 ", 10).size(), 0u);
  std::vector<models::TickerInfo> many;
  for (int i = 0; i < 150; ++i) many.push_back(info("9" + std::to_string(1000 + i) + ".SH", std::to_string(i), "n"));
  ASSERT_TRUE(store_->upsert_instruments("SH", many).ok());
  // More than 150 codes contain ".SH", but a limit of 500 is cut to 100.
  EXPECT_EQ(search(".SH", 500).size(), 100u);
}

TEST_F(CatalogTest, WildcardsInTheQueryMatchLiterally) {
  EXPECT_EQ(search("1_2"), (std::vector<std::string>{"1_2.SZ"}));
  // As a LIKE pattern, 6%9 would match 600519.
  EXPECT_TRUE(search("6%9").empty());
  EXPECT_TRUE(search("\\").empty());
}

TEST_F(CatalogTest, UpsertCountsGroupsAndAges) {
  EXPECT_EQ(store_->count_instruments().value(), 8);
  EXPECT_EQ(store_->upsert_instruments("SH", {}).value(), 0u);
  EXPECT_EQ(store_->get_catalog_group_updated_at("SH").value(), std::optional<std::int64_t>(clock_->now_ms()));
  EXPECT_FALSE(store_->get_catalog_group_updated_at("HK").value().has_value());

  const std::int64_t first_stamp = clock_->now_ms();
  clock_->advance(std::chrono::minutes(5));
  auto n = store_->upsert_instruments(
      "ONLINE", {info("600.SH", "600", "old"), info("N.HK", "N", "n"), info("600.SH", "600", "Six Again")});
  // The result counts the rows handed in, repeats included, while the catalog grows by N.HK alone,
  // from 8 to 9.
  EXPECT_EQ(n.value(), 3u);
  EXPECT_EQ(store_->count_instruments().value(), 9);
  // 600.SH leaves group SH for ONLINE, because the code is the key and the last write sets the
  // group.
  EXPECT_EQ(count("SELECT COUNT(*) FROM instruments_catalog WHERE market_group='ONLINE'"), 2);
  auto found = store_->search_instruments("600.SH", 1);
  EXPECT_EQ((*found)[0].name, "Six Again");
  EXPECT_EQ(store_->get_catalog_group_updated_at("ONLINE").value(), std::optional<std::int64_t>(clock_->now_ms()));
  // The remaining SH rows keep their earlier stamp.
  EXPECT_EQ(store_->get_catalog_group_updated_at("SH").value(), std::optional<std::int64_t>(first_stamp));
}
