/*
 * Turns version texts into comparable values and ranks them. Parsing peels the text from the
 * outside in: a leading "v", then build metadata, then the pre-release, and last the three
 * numbers. Comparison works on the parsed parts only, so the prefix and build metadata cannot
 * affect the order.
 */
#include "shell/updater/version.hpp"

#include <charconv>

namespace shell::updater {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Refuses empty text, signs and leading zeros, so "0" passes and "01" does not. A number too large
// for 64 bits fails as well, instead of wrapping.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

bool valid_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

util::Result<Version> parse_version(std::string_view text) {
  auto fail = [&] { return util::make_error("不是有效的版本号: \"" + std::string(text) + "\""); };
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == 'v' || rest[0] == 'V')) rest.remove_prefix(1);
  // Must come before the search for "-", because build metadata may hold one: "1.2.3+a-b" has no
  // pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    if (!valid_identifier(rest.substr(plus + 1).substr(0, 1))) return fail();
    rest = rest.substr(0, plus);
  }
  std::string_view pre;
  // Splits at the first dash only, so "1.2.3-a-b" keeps "a-b" as a single identifier.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    if (pre.empty()) return fail();
  }
  Version v;
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    std::string_view piece = i < 2 ? rest.substr(0, dot) : rest;
    if ((i < 2 && dot == std::string_view::npos) || !parse_number(piece, *parts[i])) return fail();
    if (i < 2) rest.remove_prefix(dot + 1);
  }
  while (!pre.empty()) {
    auto dot = pre.find('.');
    std::string_view id = pre.substr(0, dot);
    if (!valid_identifier(id)) return fail();
    v.pre_release.emplace_back(id);
    if (dot == std::string_view::npos) break;
    pre.remove_prefix(dot + 1);
    // Without this test a trailing dot, as in "1.2.3-beta.", would end the loop and be accepted.
    if (pre.empty()) return fail();
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto cmp = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release ranks above any of its pre-releases.
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  }
  // The first identifier that differs decides, so "beta.2" against "beta.11" is settled by the
  // second one.
  for (std::size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    bool xn = all_digits(x);
    bool yn = all_digits(y);
    if (xn && yn) {
      // Fewer digits rank lower, which puts 2 below 11 where a text comparison would not. Nothing
      // is converted, so long identifiers cannot overflow.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers rank below alphanumeric ones
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // When all shared identifiers are equal the longer list ranks higher: "beta" is below "beta.1".
  return cmp(a.pre_release.size(), b.pre_release.size());
}

bool is_strictly_newer(const Version& candidate, const Version& current) {
  return compare_versions(candidate, current) > 0;
}

}  // namespace shell::updater
