#include "models/json_number.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace models {

namespace {

// Powers of ten held exactly by a double.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxPow10 = 22;

// The scaled value stays below 2^50: there its rounding error and the half-gap between
// neighbouring doubles, both scaled, are at most 1/16 each, so a decimal that reads back lies
// within 1/8 of the scaled value and no other integer can.
constexpr int kScaledBits = 50;
constexpr double kCandidateSlack = 0.25;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes exactly eight digits of `n` (below 10^8), leading zeros included, at `out`.
void eight_digits(char* out, std::uint32_t n) {
  const std::uint32_t high = n / 10000;
  const std::uint32_t low = n % 10000;
  std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

constexpr std::uint64_t kPow10Int[] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull};

// Number of decimal digits of `n` (1 to below 10^16).
int digit_count(std::uint64_t n) {
  const int guess = (std::bit_width(n) * 1233) >> 12;  // floor(log10(2^bits)), one below or exact
  return guess + 1 - (n < kPow10Int[guess] ? 1 : 0);
}

// Writes exactly `count` digits of `n` (below 10^count), leading zeros included, straight into
// `out`; returns the end.
char* exact_digits(char* out, std::uint64_t n, int count) {
  char* const stop = out + count;
  char* end = stop;
  while (count > 8) {
    end -= 8;
    eight_digits(end, static_cast<std::uint32_t>(n % 100000000));
    n /= 100000000;
    count -= 8;
  }
  auto small = static_cast<std::uint32_t>(n);
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (small % 100), 2);
    small /= 100;
  }
  if (count == 1) end[-1] = static_cast<char>('0' + small);
  return stop;
}

// Removes the trailing zeros of `n` (not zero, below 10^16), adding their count to `exp10`.
void strip_zeros(std::uint64_t& n, int& exp10) {
  if (n % 100000000 == 0) {
    n /= 100000000;
    exp10 += 8;
  }
  if (n >= (1ull << 32)) {
    if (n % 10000 == 0) { n /= 10000; exp10 += 4; }
    if (n % 100 == 0) { n /= 100; exp10 += 2; }
    if (n % 10 == 0) { n /= 10; exp10 += 1; }
    return;
  }
  auto small = static_cast<std::uint32_t>(n);  // the same steps in cheaper 32-bit arithmetic
  if (small % 10000 == 0) { small /= 10000; exp10 += 4; }
  if (small % 100 == 0) { small /= 100; exp10 += 2; }
  if (small % 10 == 0) { small /= 10; exp10 += 1; }
  n = small;
}

// Writes `mantissa` (`count` digits, no trailing zeros) times 10^exp10 in the scientific form:
// the first digit, a point and the others when there are more, "e", the exponent's sign and at
// least two exponent digits.
char* scientific(char* out, std::uint64_t mantissa, int count, int exp10) {
  exact_digits(out + 1, mantissa, count);
  out[0] = out[1];
  if (count > 1) {
    out[1] = '.';
    out += count + 1;
  } else {
    out += 1;
  }
  const int sci_exp = exp10 + count - 1;
  const int abs_exp = sci_exp < 0 ? -sci_exp : sci_exp;
  *out++ = 'e';
  *out++ = sci_exp < 0 ? '-' : '+';
  if (abs_exp >= 100) *out++ = static_cast<char>('0' + abs_exp / 100);
  std::memcpy(out, kDigitPairs + 2 * (abs_exp % 100), 2);
  return out + 2;
}

}  // namespace

char* write_json_number(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased_exp = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased_exp == 0x7FF) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  if ((bits << 1) == 0) {  // zero keeps its sign, as std::to_chars writes it
    if (bits >> 63) *out++ = '-';
    *out++ = '0';
    return out;
  }
  // |value| < 2^(biased_exp - 1022); scale by the largest power of ten keeping it below 2^50.
  const int room_bits = kScaledBits - (biased_exp - 1022);
  if (biased_exp != 0 && room_bits >= 0) {  // subnormals and |value| >= 2^50 go to std::to_chars
    int scale = (room_bits * 78913) >> 18;  // floor(room_bits * log10(2)), never above it
    if (scale > kMaxPow10) scale = kMaxPow10;
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * kPow10[scale];
    const double nearest = (scaled + 0x1p52) - 0x1p52;  // round to the nearest integer
    if (nearest >= 1 && std::fabs(scaled - nearest) <= kCandidateSlack &&
        nearest / kPow10[scale] == magnitude) {
      // nearest * 10^-scale reads back as the value; no shorter decimal does unless it is the
      // same one without trailing zeros. Its whole part is that of the value (an integer
      // between them would itself be the one decimal that reads back).
      const auto scaled_int = static_cast<std::uint64_t>(nearest);
      const auto whole = static_cast<std::uint64_t>(magnitude);  // whole >= 1 bounds scale by 15
      std::uint64_t fraction = whole == 0 ? scaled_int : scaled_int - whole * kPow10Int[scale];
      if (bits >> 63) *out++ = '-';
      if (fraction != 0) {
        int dropped = 0;
        strip_zeros(fraction, dropped);
        const int decimals = scale - dropped;
        if (whole != 0) {  // the fixed form: the scientific one is always longer here
          out = exact_digits(out, whole, digit_count(whole));
          *out++ = '.';
          return exact_digits(out, fraction, decimals);
        }
        const int count = digit_count(fraction);
        const int sci_exp = count - decimals - 1;
        const int sci_len = count + (count > 1 ? 1 : 0) + 2 + (sci_exp <= -100 ? 3 : 2);
        if (sci_len >= decimals + 2) {
          std::memcpy(out, "0.", 2);
          return exact_digits(out + 2, fraction, decimals);
        }
        return scientific(out, fraction, count, -decimals);
      }
      const int count = digit_count(whole);
      if (count > 5 && whole % 10 == 0) {  // trailing zeros may make the scientific form shorter
        std::uint64_t significant = whole;
        int dropped = 0;
        strip_zeros(significant, dropped);
        const int kept = count - dropped;
        if (kept + (kept > 1 ? 1 : 0) + 4 < count) return scientific(out, significant, kept, dropped);
      }
      return exact_digits(out, whole, count);
    }
  }
  return std::to_chars(out, out + kJsonNumberMaxLength, value).ptr;
}

char* write_json_integer(char* out, std::uint64_t value) {
  if (value == 0) {
    *out = '0';
    return out + 1;
  }
  if (value >= kPow10Int[16]) return std::to_chars(out, out + kJsonIntegerMaxLength, value).ptr;
  return exact_digits(out, value, digit_count(value));
}

char* write_json_integer(char* out, std::int64_t value) {
  if (value >= 0) return write_json_integer(out, static_cast<std::uint64_t>(value));
  *out++ = '-';
  return write_json_integer(out, 0 - static_cast<std::uint64_t>(value));
}

}  // namespace models
