/*
 * Holds a fixed table of forex, metal and energy instruments and answers lookups, suffix tests and
 * text searches over it. The lookup and the suffix tests first bring the code to one form, trimmed
 * and upper-cased. The search instead prepares two forms of the query, one with separators and one
 * without, and tests the rows one by one. The table and its alias lists are compile-time
 * constants, so spans and row pointers handed out stay valid for the life of the process, while
 * search results own copies of the texts.
 */
#include "providers/sina_global/catalogue.hpp"

#include <array>
#include <string>

#include "util/text.hpp"

namespace providers::sina_global {
namespace {

using Aliases = std::string_view;

// The alias arrays need static storage because the table rows keep only spans into them. Query and
// alias may each contain the other, so a very short alias also matches longer queries that happen
// to include its letters.
constexpr Aliases kXauAliases[] = {"GOLD", "XAU", "XAUUSD", "黄金", "伦敦金", "现货黄金", "金价"};
constexpr Aliases kXagAliases[] = {"SILVER", "XAG", "XAGUSD", "白银", "伦敦银", "现货白银"};
constexpr Aliases kGcAliases[] = {"GC", "COMEX黄金", "纽约金", "美黄金", "黄金期货"};
constexpr Aliases kSiAliases[] = {"SI", "COMEX白银", "纽约银", "白银期货"};
constexpr Aliases kClAliases[] = {"CL", "WTI", "USOIL", "原油", "美原油", "石油"};
constexpr Aliases kOilAliases[] = {"OIL", "BRENT", "UKOIL", "布油", "布伦特原油"};
constexpr Aliases kHgAliases[] = {"HG", "COPPER", "铜", "美铜", "期铜"};
constexpr Aliases kNgAliases[] = {"NG", "NATGAS", "天然气"};
constexpr Aliases kUsdCnyAliases[] = {"USDCNY", "USD/CNY", "美元人民币", "汇率", "美元兑人民币"};
constexpr Aliases kUsdCnhAliases[] = {"USDCNH", "USD/CNH", "离岸人民币", "CNH"};
constexpr Aliases kEurUsdAliases[] = {"EURUSD", "EUR/USD", "欧美", "欧元美元", "欧元"};
constexpr Aliases kUsdJpyAliases[] = {"USDJPY", "USD/JPY", "美日", "美元日元", "日元"};
constexpr Aliases kJpyCnyAliases[] = {"JPYCNY", "JPY/CNY", "日元人民币"};
constexpr Aliases kHkdCnyAliases[] = {"HKDCNY", "HKD/CNY", "港元人民币", "港币"};
constexpr Aliases kGbpUsdAliases[] = {"GBPUSD", "GBP/USD", "镑美", "英镑"};
constexpr Aliases kAudUsdAliases[] = {"AUDUSD", "AUD/USD", "澳美", "澳元"};
constexpr Aliases kEurCnyAliases[] = {"EURCNY", "EUR/CNY", "欧元人民币"};
constexpr Aliases kDxyAliases[] = {"DXY", "DINIW", "美元指数", "USDX"};

// The size is spelled out: an extra row fails to compile, but a missing one would leave an empty
// row at the end that an empty code finds. Thscodes must be upper-case, since lookups compare them
// with upper-cased input. The spot gold and silver rows take their daily lines from the futures
// symbols GC and SI.
constexpr std::array<GlobalInstrument, 18> kInstruments = {{
    {"XAUUSD.METAL", "XAUUSD", "伦敦现货黄金 (XAU/USD)", "SPOT", "metal", "USD", "hf_XAU", "GC", kXauAliases, false},
    {"XAGUSD.METAL", "XAGUSD", "伦敦现货白银 (XAG/USD)", "SPOT", "metal", "USD", "hf_XAG", "SI", kXagAliases, false},
    {"GC.METAL", "GC", "COMEX 纽约黄金期货", "COMEX", "metal", "USD", "hf_GC", "GC", kGcAliases, false},
    {"SI.METAL", "SI", "COMEX 纽约白银期货", "COMEX", "metal", "USD", "hf_SI", "SI", kSiAliases, false},
    {"CL.METAL", "CL", "WTI 美国原油期货", "NYMEX", "commodity", "USD", "hf_CL", "CL", kClAliases, false},
    {"OIL.METAL", "OIL", "布伦特原油期货", "ICE", "commodity", "USD", "hf_OIL", "OIL", kOilAliases, false},
    {"HG.METAL", "HG", "COMEX 美精铜", "COMEX", "metal", "USD", "hf_HG", "HG", kHgAliases, false},
    {"NG.METAL", "NG", "NYMEX 天然气期货", "NYMEX", "commodity", "USD", "hf_NG", "NG", kNgAliases, false},
    {"USDCNY.FX", "USDCNY", "美元 / 人民币 (在岸)", "FX", "forex", "CNY", "fx_susdcny", "fx_susdcny", kUsdCnyAliases,
     true},
    {"USDCNH.FX", "USDCNH", "美元 / 离岸人民币", "FX", "forex", "CNH", "fx_susdcnh", "fx_susdcnh", kUsdCnhAliases, true},
    {"EURUSD.FX", "EURUSD", "欧元 / 美元", "FX", "forex", "USD", "fx_seurusd", "fx_seurusd", kEurUsdAliases, true},
    {"USDJPY.FX", "USDJPY", "美元 / 日元", "FX", "forex", "JPY", "fx_susdjpy", "fx_susdjpy", kUsdJpyAliases, true},
    {"JPYCNY.FX", "JPYCNY", "日元 / 人民币", "FX", "forex", "CNY", "fx_sjpycny", "fx_sjpycny", kJpyCnyAliases, true},
    {"HKDCNY.FX", "HKDCNY", "港元 / 人民币", "FX", "forex", "CNY", "fx_shkdcny", "fx_shkdcny", kHkdCnyAliases, true},
    {"GBPUSD.FX", "GBPUSD", "英镑 / 美元", "FX", "forex", "USD", "fx_sgbpusd", "fx_sgbpusd", kGbpUsdAliases, true},
    {"AUDUSD.FX", "AUDUSD", "澳元 / 美元", "FX", "forex", "USD", "fx_saudusd", "fx_saudusd", kAudUsdAliases, true},
    {"EURCNY.FX", "EURCNY", "欧元 / 人民币", "FX", "forex", "CNY", "fx_seurcny", "fx_seurcny", kEurCnyAliases, true},
    {"DINIW.FX", "DXY", "美元指数 (DXY)", "FX", "forex", "USD", "DINIW", "DINIW", kDxyAliases, true},
}};

std::string normalised_code(std::string_view code) { return util::ascii_upper(util::trim(code)); }

// An empty needle is found in any text, which is why a query made only of separators matches every
// row.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Codes hold no separators, so they are tested with the compact form: "usd/cny" becomes "USDCNY"
// and hits that code. Names and aliases may hold "/" or spaces and are tested with the form that
// keeps them.
bool row_matches(const GlobalInstrument& row, std::string_view upper, std::string_view compact) {
  if (contains(row.code, compact)) return true;
  // Catalogue texts hold only ASCII letters and caseless Chinese, so ASCII upper-casing is their
  // full upper case.
  if (contains(util::ascii_upper(row.name), upper)) return true;
  for (std::string_view alias : row.aliases) {
    std::string alias_upper = util::ascii_upper(alias);
    // The second test lets a longer query find a shorter alias: "日元人民币" contains "日元", so USDJPY
    // matches as well as JPYCNY.
    if (contains(alias_upper, upper) || contains(upper, alias_upper)) return true;
  }
  return false;
}

}  // namespace

std::span<const GlobalInstrument> global_instruments() { return kInstruments; }

// Compares the full thscode, not the ticker: "XAUUSD" without its suffix gives nullptr. The dollar
// index is found as "DINIW.FX", although its ticker is DXY.
const GlobalInstrument* find_instrument(std::string_view code) {
  std::string normalised = normalised_code(code);
  for (const GlobalInstrument& row : kInstruments) {
    if (row.thscode == normalised) return &row;
  }
  return nullptr;
}

bool is_forex_symbol(std::string_view code) { return util::ends_with(normalised_code(code), ".FX"); }

bool is_sina_global_symbol(std::string_view code) {
  std::string normalised = normalised_code(code);
  return util::ends_with(normalised, ".FX") || util::ends_with(normalised, ".METAL");
}

std::vector<models::TickerInfo> search_sina_global_tickers(std::string_view query) {
  std::string_view trimmed = util::trim(query);
  // Must come before matching, because an empty query would be contained in every code.
  if (trimmed.empty()) return {};
  std::string upper = util::unicode_upper(trimmed);
  std::string compact;
  // Filtering byte by byte cannot damage Chinese text, as UTF-8 multi-byte sequences contain no
  // ASCII bytes.
  for (char c : upper) {
    if (c != '/' && c != '-' && c != ' ') compact.push_back(c);
  }
  std::vector<models::TickerInfo> result;
  for (const GlobalInstrument& row : kInstruments) {
    if (!row_matches(row, upper, compact)) continue;
    result.push_back(models::TickerInfo{std::string(row.thscode), std::string(row.code), std::string(row.name),
                                        std::string(row.exchange), std::string(row.kind),
                                        std::string(row.currency)});
  }
  return result;
}

}  // namespace providers::sina_global
