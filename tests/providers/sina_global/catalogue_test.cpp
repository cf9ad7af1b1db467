/*
 * Checks the built-in instrument table and the lookups built on it: exact lookup by code, the two
 * suffix predicates and the text search. Row identity is tested by pointer, so the tests rely on
 * the lookup returning the address of an element inside the table and not of a copy. Search
 * results are compared as ordered lists of codes, which makes the order of the table part of the
 * tested behaviour.
 */
#include "providers/sina_global/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "util/text.hpp"

namespace providers::sina_global {
namespace {

std::vector<std::string> codes_of(const std::vector<models::TickerInfo>& list) {
  std::vector<std::string> codes;
  for (const auto& item : list) codes.push_back(item.thscode);
  return codes;
}

TEST(GlobalCatalogue, EveryBuiltInCodeResolvesToItsOwnRow) {
  auto rows = global_instruments();
  // Adding or removing a row means changing this count, the two whole-table searches below and
  // perhaps the index 17 used for the last row.
  ASSERT_EQ(rows.size(), 18u);
  std::set<std::string_view> seen;
  for (const GlobalInstrument& row : rows) {
    SCOPED_TRACE(row.thscode);
    EXPECT_TRUE(seen.insert(row.thscode).second) << "duplicate thscode";
    EXPECT_EQ(find_instrument(row.thscode), &row);
    // Surrounding blanks, tabs and letter case must not matter: "  xauusd.metal\t" has to land on
    // the same element as "XAUUSD.METAL".
    EXPECT_EQ(find_instrument("  " + util::ascii_lower(row.thscode) + "\t"), &row);
    EXPECT_TRUE(is_sina_global_symbol(row.thscode));
    // The predicate sees the code text while the flag is stored in the row, so these two checks
    // tie suffix, flag and kind together. A new row with one of them out of step fails here.
    EXPECT_EQ(is_forex_symbol(row.thscode), row.has_minute_lines);
    EXPECT_EQ(row.has_minute_lines, row.kind == "forex");
    EXPECT_FALSE(row.aliases.empty());
    EXPECT_FALSE(row.hq_symbol.empty());
    EXPECT_FALSE(row.daily_symbol.empty());
  }
}

TEST(GlobalCatalogue, RowsKeepTheirDocumentedFields) {
  const GlobalInstrument* gold = find_instrument("XAUUSD.METAL");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold, &global_instruments()[0]);
  EXPECT_EQ(gold->name, "伦敦现货黄金 (XAU/USD)");
  EXPECT_EQ(gold->hq_symbol, "hf_XAU");
  EXPECT_EQ(gold->daily_symbol, "GC");  // spot gold's history is the COMEX series
  EXPECT_EQ(find_instrument("XAGUSD.METAL")->daily_symbol, "SI");
  const GlobalInstrument* dxy = find_instrument("DINIW.FX");
  ASSERT_NE(dxy, nullptr);
  EXPECT_EQ(dxy, &global_instruments()[17]);
  EXPECT_EQ(dxy->code, "DXY");
  EXPECT_EQ(dxy->hq_symbol, "DINIW");
  EXPECT_EQ(find_instrument("USDCNY.FX")->name, "美元 / 人民币 (在岸)");
  EXPECT_EQ(find_instrument("USDCNH.FX")->currency, "CNH");
  EXPECT_EQ(find_instrument("OIL.METAL")->exchange, "ICE");
}

TEST(GlobalCatalogue, PredicatesLookAtTheSuffixOnly) {
  struct Case {
    const char* code;
    bool in_catalogue;
    bool forex;
    bool global;
  };
  // A known suffix and a known row are separate questions. "XAU.METAL" counts as global but has no
  // row, and ".FX" passes as forex with nothing before the dot.
  const std::vector<Case> cases = {
      {" xauusd.metal ", true, false, true},
      {"XAU.METAL", false, false, true},
      {"dxy.fx", false, true, true},
      {"DINIW.FX", true, true, true},
      {"USDCNY", false, false, false},
      {"600519.SH", false, false, false},
      {".FX", false, true, true},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(find_instrument(c.code) != nullptr, c.in_catalogue);
    EXPECT_EQ(is_forex_symbol(c.code), c.forex);
    EXPECT_EQ(is_sina_global_symbol(c.code), c.global);
  }
}

TEST(GlobalCatalogueSearch, MatchesCodeNameAndAliasesInCatalogueOrder) {
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"黄金", {"XAUUSD.METAL", "GC.METAL"}},
      {"usd/cny", {"USDCNY.FX"}},
      {"CNY", {"USDCNY.FX", "JPYCNY.FX", "HKDCNY.FX", "EURCNY.FX"}},
      {"gold", {"XAUUSD.METAL"}},
      {"伦敦金价", {"XAUUSD.METAL"}},  // the query contains the alias 金价
      {"原油", {"CL.METAL", "OIL.METAL"}},
      {"dxy", {"DINIW.FX"}},
      {"  ", {}},
      {"", {}},
      {"tesla", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes_of(search_sina_global_tickers(c.query)), c.expected) << c.query;
  // A query of separators is not treated as blank: "/" returns the whole table, while the two
  // spaces above return nothing.
  EXPECT_EQ(search_sina_global_tickers("/").size(), 18u);
  EXPECT_EQ(search_sina_global_tickers(" - / ").size(), 18u);
}

TEST(GlobalCatalogueSearch, EntriesCarryTheRowFields) {
  auto found = search_sina_global_tickers("EURUSD");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].thscode, "EURUSD.FX");
  EXPECT_EQ(found[0].ticker, "EURUSD");
  EXPECT_EQ(found[0].name, "欧元 / 美元");
  EXPECT_EQ(found[0].exchange, "FX");
  EXPECT_EQ(found[0].asset_type, "forex");
  EXPECT_EQ(found[0].currency, "USD");
}

}  // namespace
}  // namespace providers::sina_global
