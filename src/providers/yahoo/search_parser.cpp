/*
 * Turns a parsed search answer into ticker entries, one hit at a time. A hit is kept when its
 * quote type, symbol and exchange are strings and both the type and the exchange are known codes;
 * otherwise it is skipped without an error. The exchange decides the listing, and the listing
 * decides how the symbol is rewritten into a ticker and a thscode. Kept hits stay in the order of
 * the answer.
 */
#include "providers/yahoo/search_parser.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "util/text.hpp"

namespace providers::yahoo {
namespace {

using nlohmann::json;

enum class Listing { kUs, kHk, kSh, kSz, kNone };

// The match is exact and case-sensitive; kNone makes the caller drop the hit.
Listing listing_of(std::string_view exchange) {
  static constexpr std::array<std::string_view, 9> kUs = {"NMS", "NGM", "NCM", "NYQ", "ASE",
                                                          "PCX", "BTS", "NYS", "NAS"};
  if (std::find(kUs.begin(), kUs.end(), exchange) != kUs.end()) return Listing::kUs;
  if (exchange == "HKG") return Listing::kHk;
  if (exchange == "SHH") return Listing::kSh;
  if (exchange == "SHZ") return Listing::kSz;
  return Listing::kNone;
}

// Null marks an unsupported quote type, which the caller treats like a missing field.
const char* asset_type_of(std::string_view quote_type) {
  if (quote_type == "ETF") return "ETF";
  if (quote_type == "INDEX") return "INDEX";
  if (quote_type == "EQUITY") return "STOCK";
  return nullptr;
}

// `text` without every repetition of `ending` at its end.
std::string strip_endings(std::string text, std::string_view ending) {
  while (util::ends_with(text, ending)) text.resize(text.size() - ending.size());
  return text;
}

// The pointer refers to the string inside `object` and must not outlive it; a missing key and a
// value of another type both give null.
const std::string* string_member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::vector<models::TickerInfo> parse_yahoo_search_results(const json& value) {
  std::vector<models::TickerInfo> entries;
  if (!value.is_object()) return entries;
  const auto quotes = value.find("quotes");
  if (quotes == value.end() || !quotes->is_array()) return entries;
  for (const auto& quote : *quotes) {
    if (!quote.is_object()) continue;
    const std::string* quote_type = string_member(quote, "quoteType");
    const char* asset_type = quote_type ? asset_type_of(*quote_type) : nullptr;
    const std::string* symbol = string_member(quote, "symbol");
    const std::string* exchange = string_member(quote, "exchange");
    if (asset_type == nullptr || symbol == nullptr || exchange == nullptr) continue;
    const Listing listing = listing_of(*exchange);
    if (listing == Listing::kNone) continue;

    std::string name = *symbol;
    // The key is picked by presence alone, so a shortname that is not a string leaves the symbol
    // as the name, without a look at longname.
    const char* name_key = quote.contains("shortname") ? "shortname"
                           : quote.contains("longname") ? "longname"
                                                        : nullptr;
    if (name_key != nullptr) {
      if (const std::string* chosen = string_member(quote, name_key)) name = *chosen;
    }

    models::TickerInfo info;
    switch (listing) {
      case Listing::kUs:
        info.ticker = *symbol;
        // BRK-B becomes ticker BRK.B and thscode BRK.B.US, the reverse of the client's
        // to_yahoo_symbol.
        std::replace(info.ticker.begin(), info.ticker.end(), '-', '.');
        info.thscode = info.ticker + ".US";
        info.exchange = "US";
        info.currency = "USD";
        break;
      case Listing::kHk: {
        info.ticker = strip_endings(*symbol, ".HK");
        const bool digits = std::all_of(info.ticker.begin(), info.ticker.end(),
                                        [](char c) { return c >= '0' && c <= '9'; });
        // 0700.HK is stripped to 0700 and padded to 00700; a code with a non-digit, or with five
        // or more characters, stays as it is.
        if (info.ticker.size() < 5 && digits) info.ticker.insert(0, 5 - info.ticker.size(), '0');
        info.thscode = info.ticker + ".HK";
        info.exchange = "HK";
        info.currency = "HKD";
        break;
      }
      case Listing::kSh:
        info.ticker = strip_endings(*symbol, ".SS");
        // The two suffixes differ for Shanghai: 600519.SS gives ticker 600519 and thscode
        // 600519.SH.
        info.thscode = info.ticker + ".SH";
        info.exchange = "SH";
        info.currency = "CNY";
        break;
      case Listing::kSz:
        info.ticker = strip_endings(*symbol, ".SZ");
        info.thscode = info.ticker + ".SZ";
        info.exchange = "SZ";
        info.currency = "CNY";
        break;
      case Listing::kNone:
        // kNone was filtered out before the switch; `continue` here would go on with the next hit
        // of the loop.
        continue;
    }
    info.name = std::move(name);
    info.asset_type = asset_type;
    entries.push_back(std::move(info));
  }
  return entries;
}

}  // namespace providers::yahoo
