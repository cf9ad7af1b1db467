/*
 * Checks that trimming strips Unicode white space from the ends but keeps inner spaces, and
 * contrasts ASCII-only case mapping with full Unicode mapping.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"  300750.SZ \t\n", "300750.SZ"},
      {"\u3000宁德时代\u3000", "宁德时代"},
      {"\u00A0abc\u00A0", "abc"},
      {"\u2003a b\u205F", "a b"},
      {"", ""},
      {" \u3000 \u00A0 ", ""},
      {"x", "x"},
      // A lone continuation byte is not white space and stays.
      {" \x80 ", "\x80"},
      // U+200B (zero width space) is not White_Space.
      {"\u200Bq\u200B", "\u200Bq\u200B"},
  };
  for (const auto& c : cases) {
    // A mismatch does not stop the loop, so the streamed input shows which row failed.
    EXPECT_EQ(util::trimmed(c.input), c.expected) << c.input;
  }
  EXPECT_TRUE(util::is_blank(" \u3000\t"));
  EXPECT_FALSE(util::is_blank(" a "));
}

TEST(Text, CaseMapping) {
  EXPECT_EQ(util::ascii_upper("btcusdt.crypto ß"), "BTCUSDT.CRYPTO ß");
  EXPECT_EQ(util::ascii_lower("SH600519"), "sh600519");
  // One ß becomes two letters, so a one-to-one character mapping would fail here.
  EXPECT_EQ(util::unicode_upper("straße"), "STRASSE");
  EXPECT_EQ(util::unicode_upper("aapl 宁德"), "AAPL 宁德");
  // 0xFF never occurs in valid UTF-8; it becomes U+FFFD and the z after it is still mapped.
  EXPECT_EQ(util::unicode_upper("a\xFFz"), "A\uFFFDZ");
  EXPECT_EQ(util::unicode_upper(""), "");
}
