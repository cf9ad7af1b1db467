/*
 * Sorts instrument keys and failure texts into small enums by substring and suffix tests, and
 * turns the enums back into words through tables indexed by their numeric values. The tests run on
 * case-changed copies of the text. Reordering either enum in the header therefore changes what
 * health_scope() or display() says, unless the table is reordered with it.
 */
#include "providers/provider.hpp"

#include <array>

#include "util/text.hpp"

namespace providers::provider {
namespace {

bool contains_any(std::string_view haystack, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (haystack.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

Market Market::from_thscode(std::string_view thscode) {
  const std::string code = util::ascii_upper(util::trim(thscode));
  if (util::ends_with(code, ".CRYPTO")) return Crypto;
  if (util::ends_with(code, ".FX")) return Forex;
  if (util::ends_with(code, ".METAL")) return Metal;
  if (util::ends_with(code, ".SH") || util::ends_with(code, ".SZ") || util::ends_with(code, ".BJ")) return Cn;
  if (util::ends_with(code, ".HK")) return Hk;
  if (util::ends_with(code, ".US")) return Us;
  return Other;
}

std::string_view Market::health_scope() const {
  static constexpr std::array<std::string_view, 7> kScopes = {"cn", "hk", "us", "crypto", "fx", "metal", "unknown"};
  // The words stand in the order of Market::Value: Forex is 4, which gives "fx".
  return kScopes[value_];
}

ProviderError ProviderError::from_message(std::string message) {
  // Only ASCII letters change case; Chinese text is compared as it is.
  const std::string lower = util::ascii_lower(message);
  Kind kind = Kind::Upstream;
  // The order of the groups decides texts that match several: "404 after timeout" becomes
  // NotFound, which does not count against health.
  if (contains_any(lower, {"not found", "404", "未返回有效数据", "空数据", "无数据", "empty"})) {
    kind = Kind::NotFound;
  } else if (contains_any(lower, {"timed out", "timeout", "超时"})) {
    kind = Kind::Timeout;
  } else if (contains_any(lower, {"429", "rate limit", "频繁"})) {
    kind = Kind::RateLimited;
  } else if (contains_any(lower, {"不支持", "unsupported"})) {
    kind = Kind::Unsupported;
  }
  // The tests used the lower-cased copy, so the stored message keeps its original case.
  return ProviderError(kind, std::move(message));
}

std::string ProviderError::display() const {
  static constexpr std::array<std::string_view, 5> kPrefixes = {"not supported: ", "not found: ", "timeout: ",
                                                                "rate limited: ", "upstream error: "};
  std::string out(kPrefixes[static_cast<std::size_t>(kind_)]);
  out += message_;
  return out;
}

}  // namespace providers::provider
