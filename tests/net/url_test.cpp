/*
 * Pins down the encoding in net/url.hpp: form_encode for query text, encode_path_segment for one
 * piece of a path, and build_query and with_query, which join the pairs. The two encoders cannot
 * be swapped: a space turns into + in a query but %20 in a path, and ~ is escaped only in the
 * query.
 */
#include "net/url.hpp"

#include <gtest/gtest.h>

namespace {

struct EncodeCase {
  std::string input;
  std::string expected;
};

TEST(FormEncode, KeepsUnreservedAndEscapesEverythingElse) {
  const EncodeCase cases[] = {
      {"600519.SH", "600519.SH"},
      {"600519.SH,000001.SZ", "600519.SH%2C000001.SZ"},
      {"a b", "a+b"},
      {"*-._", "*-._"},
      {"~!'()", "%7E%21%27%28%29"},
      {"a&b=c", "a%26b%3Dc"},
      {"100%", "100%25"},
      {"茅台", "%E8%8C%85%E5%8F%B0"},
      {"x\r\ny", "x%0D%0Ay"},
      {"/?#+", "%2F%3F%23%2B"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(net::form_encode(c.input), c.expected) << c.input;
}

// With / escaped, a value such as ../x stays one segment instead of adding a path level.
TEST(EncodePathSegment, KeepsUnreservedAndEscapesSeparators) {
  const EncodeCase cases[] = {
      {"0700.HK", "0700.HK"},
      {"BRK-B", "BRK-B"},
      {"a~b_c", "a~b_c"},
      {"../x", "..%2Fx"},
      {"a b?c#d", "a%20b%3Fc%23d"},
      {"sh60%0", "sh60%250"},
      {"日", "%E6%97%A5"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::encode_path_segment(c.input), c.expected) << c.input;
}

TEST(BuildQuery, KeepsPairOrderAndEncodesKeysAndValues) {
  EXPECT_EQ(net::build_query({}), "");
  EXPECT_EQ(net::build_query({{"symbol", "600519.SH"}, {"period", "1d"}, {"count", "2500"}}),
            "symbol=600519.SH&period=1d&count=2500");
  EXPECT_EQ(net::build_query({{"q", "a&b=c d"}, {"k y", ""}}), "q=a%26b%3Dc+d&k+y=");
  // No pairs means no question mark either.
  EXPECT_EQ(net::with_query("http://h/p", {}), "http://h/p");
  EXPECT_EQ(net::with_query("http://h/p", {{"z", "1"}, {"a", "2"}}), "http://h/p?z=1&a=2");
}

}  // namespace
