#include "providers/search/search_ranking.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "util/text.hpp"

namespace providers::tickflow {
namespace {

void append_ascii_upper(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

// `text` with ASCII letters upper-cased: the text itself when it has no lower-case ASCII letter
// (catalogue codes nearly always), else the mapped copy in `buffer`.
std::string_view ascii_upper_view(std::string_view text, std::string& buffer) {
  bool has_lower = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!has_lower) return text;
  append_ascii_upper(text, buffer);
  return buffer;
}

// Full Unicode lower-casing through ICU (root locale), for texts the fast path cannot take.
void icu_lower(std::string_view text, std::string& out) {
  out.clear();
  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16_len = 0;
  std::u16string utf16(text.size() + 1, u'\0');
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &utf16_len,
                       text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return;
  std::u16string lower(static_cast<std::size_t>(utf16_len) + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    int32_t lower_len = u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                                     reinterpret_cast<const UChar*>(utf16.data()), utf16_len, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<std::size_t>(lower_len) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) return;
    out.assign(static_cast<std::size_t>(lower_len) * 3 + 1, '\0');
    int32_t out_len = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_len, reinterpret_cast<const UChar*>(lower.data()),
                lower_len, &status);
    out.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(out_len));
    return;
  }
}

// Three-byte UTF-8 sequences of scripts without letter case, the bulk of Chinese names: CJK
// symbols and punctuation, kana, ideographs (U+3000..U+9FFF), Hangul syllables and the
// full-width punctuation and digits before the full-width Latin capitals.
bool caseless_three_byte(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size()) return false;
  auto b0 = static_cast<unsigned char>(text[pos]);
  auto b1 = static_cast<unsigned char>(text[pos + 1]);
  auto b2 = static_cast<unsigned char>(text[pos + 2]);
  if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return false;
  char32_t cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
  return (cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xFF01 && cp <= 0xFF20);
}

// Full Unicode lower-casing into `out`. ASCII and caseless CJK text (nearly every name) is
// mapped here directly; anything else goes through ICU, which gives the same result for those
// ranges.
void append_unicode_lower(std::string_view text, std::string& out) {
  // The fast rules keep every byte length, so the copy is mapped in place.
  out.assign(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c >= 'A' && c <= 'Z') out[pos] = static_cast<char>(c - 'A' + 'a');
      ++pos;
    } else if (caseless_three_byte(text, pos)) {
      pos += 3;
    } else {
      icu_lower(text, out);
      return;
    }
  }
}

// `text` fully lower-cased: the text itself when lower-casing leaves it unchanged by the fast
// rules (no ASCII capital, only ASCII and caseless CJK), else the mapped copy in `buffer`.
std::string_view unicode_lower_view(std::string_view text, std::string& buffer) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') break;
      ++pos;
    } else if (caseless_three_byte(text, pos)) {
      pos += 3;
    } else {
      break;
    }
  }
  if (pos == text.size()) return text;
  append_unicode_lower(text, buffer);
  return buffer;
}

std::string_view without_leading_zeros(std::string_view text) {
  std::size_t first = text.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Byte comparisons written out inline: the texts are short, and a library call per test costs
// more than the comparison itself over a large catalogue.
bool same_bytes(const char* a, const char* b, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_bytes(text.data(), prefix.data(), prefix.size());
}

bool contains(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  if (needle.empty()) return true;
  const std::size_t last = haystack.size() - needle.size();
  for (std::size_t i = 0; i <= last; ++i) {
    if (haystack[i] == needle[0] && same_bytes(haystack.data() + i + 1, needle.data() + 1, needle.size() - 1)) {
      return true;
    }
  }
  return false;
}

struct RankedEntry {
  std::uint8_t match_class;
  std::size_t ticker_length;
  std::size_t input_index;
  const models::TickerInfo* candidate;
};

// Strict total order: class, ticker length, thscode bytes, then input position (which makes an
// unstable partial sort agree with a stable sort).
bool ranks_before(const RankedEntry& a, const RankedEntry& b) {
  if (a.match_class != b.match_class) return a.match_class < b.match_class;
  if (a.ticker_length != b.ticker_length) return a.ticker_length < b.ticker_length;
  int by_code = std::string_view(a.candidate->thscode).compare(b.candidate->thscode);
  if (by_code != 0) return by_code < 0;
  return a.input_index < b.input_index;
}

constexpr std::uint8_t kNoMatch = 0xFF;

// Normalised forms of the query, computed once per call.
struct Query {
  std::string upper;       // Q
  std::string lower;       // q
  std::string upper_no_zeros;  // Q0
  bool numeric_class_possible = false;
};

// Reusable per-candidate buffers, so ranking a large catalogue does not allocate per entry.
struct CandidateForms {
  std::string thscode;  // T
  std::string ticker;   // K
  std::string name;     // n
};

std::uint8_t match_class_of(const Query& q, const models::TickerInfo& candidate, CandidateForms& forms) {
  std::string_view t = ascii_upper_view(candidate.thscode, forms.thscode);
  std::string_view k = ascii_upper_view(candidate.ticker, forms.ticker);
  std::string_view upper = q.upper;
  if (equals(t, upper) || equals(k, upper)) return 0;
  if (q.numeric_class_possible && equals(without_leading_zeros(k), q.upper_no_zeros)) return 1;
  if (starts_with(k, upper) || starts_with(t, upper)) return 2;
  std::string_view n = unicode_lower_view(candidate.name, forms.name);
  std::string_view lower = q.lower;
  if (equals(n, lower)) return 3;
  if (starts_with(n, lower)) return 4;
  if (contains(k, upper) || contains(t, upper)) return 5;
  if (contains(n, lower)) return 6;
  return kNoMatch;
}

Query prepare_query(std::string_view query) {
  std::string_view trimmed = util::trim(query);
  Query q;
  append_ascii_upper(trimmed, q.upper);
  append_unicode_lower(trimmed, q.lower);
  q.upper_no_zeros = std::string(without_leading_zeros(q.upper));
  q.numeric_class_possible = !q.upper_no_zeros.empty() && all_ascii_digits(q.upper);
  return q;
}

models::TickerInfo featured(const char* thscode, const char* ticker, const char* name, const char* exchange,
                            const char* asset_type, const char* currency) {
  return models::TickerInfo{thscode, ticker, name, exchange, asset_type, currency};
}

}  // namespace

std::vector<models::TickerInfo> filter_and_rank_tickers(std::span<const models::TickerInfo> candidates,
                                                        std::string_view query, std::size_t limit) {
  if (limit == 0) return {};
  Query q = prepare_query(query);

  std::vector<RankedEntry> ranked;
  CandidateForms forms;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::uint8_t match_class = match_class_of(q, candidates[i], forms);
    if (match_class != kNoMatch) ranked.push_back({match_class, candidates[i].ticker.size(), i, &candidates[i]});
  }

  std::size_t keep = std::min(limit, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(), ranks_before);
  std::vector<models::TickerInfo> result;
  result.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) result.push_back(*ranked[i].candidate);
  return result;
}

std::optional<int> ticker_match_class(std::string_view query, const models::TickerInfo& candidate) {
  Query q = prepare_query(query);
  CandidateForms forms;
  std::uint8_t match_class = match_class_of(q, candidate, forms);
  if (match_class == kNoMatch) return std::nullopt;
  return match_class;
}

std::vector<models::TickerInfo> featured_default_tickers() {
  return {
      featured("300750.SZ", "300750", "宁德时代", "SZSE", "a-share", "CNY"),
      featured("600519.SH", "600519", "贵州茅台", "SSE", "a-share", "CNY"),
      featured("000001.SZ", "000001", "平安银行", "SZSE", "a-share", "CNY"),
      featured("510300.SH", "510300", "沪深300ETF", "SSE", "etf", "CNY"),
      featured("00700.HK", "00700", "腾讯控股", "HKEX", "hk-stock", "HKD"),
      featured("09988.HK", "09988", "阿里巴巴-W", "HKEX", "hk-stock", "HKD"),
      featured("AAPL.US", "AAPL", "Apple Inc.", "US", "us-stock", "USD"),
      featured("NVDA.US", "NVDA", "NVIDIA Corp.", "US", "us-stock", "USD"),
      featured("MSFT.US", "MSFT", "Microsoft Corp.", "US", "us-stock", "USD"),
      featured("TSLA.US", "TSLA", "Tesla Inc.", "US", "us-stock", "USD"),
  };
}

}  // namespace providers::tickflow
