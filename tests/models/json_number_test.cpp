/*
 * Checks the number writers byte for byte against std::to_chars, then checks the JsonWriter that
 * builds whole documents. Small helpers turn one value into text through a buffer of exactly the
 * advertised maximum length, so the tests also exercise those limits. Fixed tables cover known
 * edge cases, and seeded random values cover the rest. Non-finite doubles are the exception to the
 * comparison, because JSON needs null where to_chars writes inf or nan.
 */
#include "models/json_number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "models/json_forms.hpp"

namespace {

// The text is not read as a null-terminated string: the writer's return value marks where it ends.
// The buffer must hold the longest possible result.
std::string number_text(double value) {
  char buf[models::kJsonNumberMaxLength];
  return std::string(buf, models::write_json_number(buf, value));
}

std::string integer_text(std::int64_t value) {
  char buf[models::kJsonIntegerMaxLength];
  return std::string(buf, models::write_json_integer(buf, value));
}

// Without a format argument to_chars gives the shortest text that reads back to the same double,
// and ptr points just past its last character.
std::string to_chars_text(double value) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace

TEST(JsonNumber, TrickyDoublesHaveTheirShortestText) {
  const double inf = std::numeric_limits<double>::infinity();
  // The shorter of plain and exponent notation is expected, with plain winning a tie. 100000 takes
  // six characters against five for 1e+05, but 0.001 and 1e-03 both take five, so 0.001 stays
  // plain.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {123456789012345678.0, "123456789012345680"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
      {1e5, "1e+05"},
      {123000, "123000"},
      {1e15, "1e+15"},
      {0.0001, "1e-04"},
      {0.001, "0.001"},
      {0.00012, "0.00012"},
      {1.5e-5, "1.5e-05"},
      {1e-7, "1e-07"},
      {1e100, "1e+100"},
      {1e-100, "1e-100"},
      {100, "100"},
      {-3.25, "-3.25"},
      {109.891, "109.891"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1125899906842623.0, "1125899906842623"},  // 2^50 - 1
      {1125899906842624.5, "1125899906842624.5"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

// Every kind of double the writer meets gives the bytes std::to_chars gives: decimals with few
// places (prices, volumes), integers with trailing zeros, tiny and huge values, full-precision
// results, their neighbours, and arbitrary bit patterns.
TEST(JsonNumber, MatchesStdToCharsAcrossValueKinds) {
  // The fixed seed repeats the same values on every run, so a reported mismatch can be reproduced.
  std::mt19937_64 random(20240306);
  std::vector<double> values;
  for (int i = 0; i < 40000; ++i) {
    const auto digits = static_cast<std::int64_t>(random() % 10000000000000000ull);
    const double price = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<int>(random() % 9));
    values.push_back(price);
    values.push_back(static_cast<double>(digits) / std::pow(10.0, static_cast<int>(random() % 23)));
    values.push_back(static_cast<double>(random() % 100000) * std::pow(10.0, static_cast<int>(random() % 40) - 20));
    // The random shift spreads the integers over all bit lengths instead of leaving nearly all of
    // them close to 2^64.
    values.push_back(static_cast<double>(random() >> (random() % 64)));
    values.push_back(std::bit_cast<double>(random()));
    values.push_back(100 + i * 0.013 - 0.21);
  }
  // The range runs past both ends of double: 1e-325 reads as 0, and 99e308 reads as infinity,
  // which is skipped below.
  for (int exp10 = -325; exp10 <= 308; ++exp10) {
    for (int lead = 1; lead <= 99; lead += 7) {
      const std::string text = std::to_string(lead) + "e" + std::to_string(exp10);
      values.push_back(std::strtod(text.c_str(), nullptr));
    }
  }
  int mismatches = 0;
  for (double v : values) {
    // Neighbouring doubles are where a shortest-digits routine is most likely to pick one digit
    // too few or too many.
    for (double w : {v, -v, std::nextafter(v, 0.0), std::nextafter(v, std::numeric_limits<double>::infinity())}) {
      if (!std::isfinite(w)) continue;
      // The increment comes after the comparison, so mismatches are all counted but just the first
      // ten are printed.
      if (number_text(w) != to_chars_text(w) && ++mismatches <= 10) {
        ADD_FAILURE() << "value " << to_chars_text(w) << " written as " << number_text(w);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(JsonNumber, IntegersMatchStdToChars) {
  // The values around 10^8 and 10^16 change the digit count at 8 and 16 digits, and the two limits
  // give the longest signed texts.
  std::vector<std::int64_t> values = {0, 1, 9, 10, 99, 100, 99999999, 100000000, 1700000000000,
                                      9999999999999999, 10000000000000000,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min()};
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<std::int64_t>(random() >> (random() % 64)));
  for (std::int64_t v : values) {
    // The minimum is kept as it is, because its negation does not fit in a signed 64-bit integer
    // and would be undefined.
    for (std::int64_t w : {v, v == std::numeric_limits<std::int64_t>::min() ? v : -v}) {
      char buf[24];
      EXPECT_EQ(integer_text(w), std::string(buf, std::to_chars(buf, buf + sizeof buf, w).ptr));
    }
  }
  char buf[models::kJsonIntegerMaxLength];
  // The unsigned maximum has 20 digits, as many characters as the signed minimum with its minus
  // sign, so both must fit the same buffer.
  EXPECT_EQ(std::string(buf, models::write_json_integer(buf, std::numeric_limits<std::uint64_t>::max())),
            "18446744073709551615");
}

// The writer's buffer grows past any reservation, and reading the text midway leaves the writer
// able to go on.
TEST(JsonNumber, WriterTextSurvivesGrowthAndMidwayReads) {
  std::vector<models::Candle> bars;
  std::string expected = "[";
  for (int i = 0; i < 3000; ++i) {
    models::Candle bar{1700000000 + i, (1700000000LL + i) * 1000, 10.25 + i, 11.5, 9.75, 1.0 / (i + 1), 1e6 * i, -0.0};
    if (i > 0) expected += ',';
    expected += models::to_json(bar);
    bars.push_back(bar);
  }
  expected += ']';

  // Eight bytes are less than a single candle needs, so the buffer has to grow repeatedly.
  models::JsonWriter small(8);
  models::write_json(small, bars);
  EXPECT_EQ(small.text(), expected);

  models::JsonWriter pieces;
  pieces.begin_array();
  for (std::size_t i = 0; i < bars.size(); ++i) {
    models::write_json(pieces, bars[i]);
    if (i % 500 == 0) {
      // Compares against a prefix of the expected text, because the array is still open at this
      // point.
      EXPECT_EQ(pieces.text(), expected.substr(0, pieces.text().size()));
    }
  }
  pieces.end_array();
  EXPECT_EQ(std::move(pieces).take(), expected);

  models::JsonWriter keys;
  keys.begin_object();
  keys.member("plain", 1.5);
  // Keys are escaped like values: the quote and the line break in the name must not end the string
  // early.
  keys.member("quote\"d\n", std::string("v\\"));
  keys.end_object();
  EXPECT_EQ(keys.text(), R"({"plain":1.5,"quote\"d\n":"v\\"})");
}
