/*
 * Checks how net::clip_remote_text makes text from a remote side fit to show: control characters
 * go, broken UTF-8 becomes U+FFFD, and what is left is cut at a limit counted in characters.
 */
#include "net/remote_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ClipRemoteText, RemovesControlCharactersAndRepairsUtf8) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The NUL case gives its length because a plain literal would stop at the NUL. Only the ESC byte
  // is removed from the colour sequence, so its printable [31m stays.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"line1\r\nline2\ttab", "line1line2tab"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"esc\x1b[31mred\x7f", "esc[31mred"},
      {"c1\xC2\x85next", "c1next"},                  // U+0085 NEL is a control character
      {"bad\xFF" "byte", "bad\xEF\xBF\xBD" "byte"},     // invalid byte becomes U+FFFD
      {"cut\xE8\x8C", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated sequence
      {"中文错误", "中文错误"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(net::clip_remote_text(c.input), c.expected) << c.input;
}

TEST(ClipRemoteText, CutsAfterTheLimitInCharactersNotBytes) {
  const std::string ascii(250, 'a');
  const std::string clipped = net::clip_remote_text(ascii);
  EXPECT_EQ(clipped, std::string(200, 'a') + "…");

  std::string chinese;
  // Each 错 takes three UTF-8 bytes, so a limit of 200 bytes would stop inside the 67th character.
  for (int i = 0; i < 300; ++i) chinese += "错";
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += "错";
  EXPECT_EQ(net::clip_remote_text(chinese), expected + "…");

  // Exactly at the limit nothing is cut, so no ellipsis is added.
  EXPECT_EQ(net::clip_remote_text(std::string(200, 'b')), std::string(200, 'b'));
  // Control characters removed before the limit do not count against it.
  EXPECT_EQ(net::clip_remote_text(std::string(200, 'c') + "\n\n"), std::string(200, 'c'));
  EXPECT_EQ(net::clip_remote_text("abcdef", 3), "abc…");
}

}  // namespace
