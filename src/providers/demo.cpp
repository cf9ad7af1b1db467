/*
 * Turns an instrument code into reproducible made-up market data. The hash of the code seeds the
 * random generator and, for codes without a fixed base price, also picks the starting price; a
 * random walk from there yields the bars. Quotes are not generated separately: the snapshot
 * functions rebuild the bars and read the last two, so quote and chart agree while both see the
 * same China date. The overloads without a time read the clock once and pass it on. Ticker search
 * is independent of this and scans a constant table.
 */
#include "providers/demo.hpp"

#include <array>
#include <chrono>
#include <cmath>

#include "providers/calendar.hpp"
#include "util/text.hpp"

namespace providers {
namespace {

namespace cal = calendar;

struct DemoTicker {
  std::string_view thscode;
  std::string_view name;
  std::string_view exchange;
  std::string_view asset_type;
};

constexpr std::array<DemoTicker, 15> kDemoTickers = {{
    {"300750.SZ", "宁德时代", "SZSE", "a-share"},
    {"600519.SH", "贵州茅台", "SSE", "a-share"},
    {"002594.SZ", "比亚迪", "SZSE", "a-share"},
    {"601318.SH", "中国平安", "SSE", "a-share"},
    {"000001.SZ", "平安银行", "SZSE", "a-share"},
    {"600036.SH", "招商银行", "SSE", "a-share"},
    {"300059.SZ", "东方财富", "SZSE", "a-share"},
    {"688981.SH", "中芯国际", "SSE", "a-share"},
    {"000858.SZ", "五粮液", "SZSE", "a-share"},
    {"600900.SH", "长江电力", "SSE", "a-share"},
    {"000333.SZ", "美的集团", "SZSE", "a-share"},
    {"601899.SH", "紫金矿业", "SSE", "a-share"},
    {"002475.SZ", "立讯精密", "SZSE", "a-share"},
    {"600276.SH", "恒瑞医药", "SSE", "a-share"},
    {"510300.SH", "沪深300ETF", "SSE", "fund-etf"},
}};

struct BasePrice {
  std::string_view code;
  double price;
};

// Fixed starting prices for some of the listed tickers; the others, such as 510300.SH, take the
// hash-derived price in base_price.
constexpr std::array<BasePrice, 8> kBasePrices = {{
    {"300750.SZ", 260},
    {"600519.SH", 1520},
    {"002594.SZ", 245},
    {"601318.SH", 48},
    {"000001.SZ", 11.5},
    {"600036.SH", 36},
    {"300059.SZ", 21},
    {"688981.SH", 78},
}};

// FNV-1a over the raw bytes: XOR first, then multiply, with wrap-around modulo 2^64 as part of the
// algorithm. Changing anything here changes every demo series.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : text) {
    // The cast stops bytes of 0x80 and above from being sign-extended, which would make the hash
    // depend on whether char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

double base_price(std::string_view code, std::uint64_t hash) {
  for (const BasePrice& row : kBasePrices) {
    if (row.code == code) return row.price;
  }
  // Gives a whole number from 42 to 221; a hash with remainder 10 starts at 52.
  return static_cast<double>(hash % 180 + 42);
}

// Linear congruential generator whose whole state is one 64-bit word, so equal seeds repeat the
// same sequence on any platform.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : state_(seed) {}
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the upper 31 bits, the better mixed ones, and scales them by 2^-31, so the result is
    // at least 0 and always below 1.
    return static_cast<double>(state_ >> 33) * 0x1p-31;
  }

 private:
  std::uint64_t state_;
};

double round2(double value) { return std::round(value * 100) / 100; }

std::int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Without a dot, find gives npos and substr returns the whole code; "300750.SZ" gives "300750".
std::string ticker_of(std::string_view code) { return std::string(code.substr(0, code.find('.'))); }

models::TickerInfo build_demo_ticker(const DemoTicker& row) {
  return {std::string(row.thscode), ticker_of(row.thscode), std::string(row.name), std::string(row.exchange),
          std::string(row.asset_type), "CNY"};
}

}  // namespace

std::vector<models::Candle> generate_demo_candles(std::string_view code, std::int64_t now_ms) {
  const std::uint64_t hash = fnv1a(code);
  double previous_close = base_price(code, hash);

  std::array<std::int64_t, kDemoBarCount> days{};
  // Shifts to China time before dividing, so the day changes at China midnight: 1,700,000,000,000
  // ms becomes day 19676.
  std::int64_t day = cal::floor_div(cal::floor_div(now_ms, 1000) + cal::kChinaOffsetSeconds, cal::kSecondsPerDay);
  for (std::size_t filled = 0; filled < kDemoBarCount; --day) {
    // Fills from the back, so the dates end up ascending. A weekend day leaves filled unchanged
    // and only moves day further back.
    if (cal::weekday(day) < 5) days[kDemoBarCount - 1 - filled++] = day;
  }

  std::vector<models::Candle> bars;
  bars.reserve(kDemoBarCount);
  Lcg random(hash);
  for (std::size_t i = 0; i < kDemoBarCount; ++i) {
    // Each bar consumes exactly six draws in this order. Adding, dropping or reordering a draw
    // shifts all later prices of the series.
    const double r1 = random.next(), r2 = random.next(), r3 = random.next();
    const double r4 = random.next(), r5 = random.next(), r6 = random.next();
    const double index = static_cast<double>(i);
    const double open = ((r2 - 0.5) * 0.012 + 1) * previous_close;
    // Two slow waves add at most 0.6% either way and the noise about 2.1%. Centring on 0.495
    // instead of 0.5 gives a slight upward drift. For bar 0 with r1 = 0.5 the factor is 1.00271,
    // so an open of 100 closes at 100.271.
    double close = (std::cos(index / 130) * 0.0025 + std::sin(index / 48) * 0.0035 + 1 + (r1 - 0.495) * 0.042) * open;
    if (close <= 1.0) close = 1.0;
    const double top = std::max(open, close);
    const double bottom = std::min(open, close);
    // The wick is 0.6% to 3% of the body's top; r4 and r5 then take a share of it above and below,
    // so high and low always enclose open and close.
    const double wick = (r3 * 0.024 + 0.006) * top;
    const double high = r4 * wick + top;
    double low = bottom - wick * r5;
    if (low <= 0.5) low = 0.5;
    // Larger moves trade more: a 2% change gives 0.36, which multiplies the base volume by 1.36.
    const double move = std::fabs(close - open) / open * 18;
    const double volume = (r6 * 38'000'000 + 12'000'000) * (move + 1);
    const double turnover = (open + close) * 0.5 * volume;
    // Carries the unrounded close forward, so rounding to cents affects only the stored bar and
    // does not build up along the walk.
    previous_close = close;

    const std::int64_t stamp = cal::local_midnight_seconds(days[i], cal::kChinaOffsetSeconds);
    bars.push_back({stamp, stamp * 1000, round2(open), round2(high), round2(low), round2(close), std::round(volume),
                    std::round(turnover)});
  }
  return bars;
}

std::vector<models::Candle> generate_demo_candles(std::string_view code) {
  return generate_demo_candles(code, system_now_ms());
}

std::vector<models::Snapshot> generate_demo_snapshots(std::span<const std::string> codes, std::int64_t now_ms) {
  std::vector<models::Snapshot> out;
  out.reserve(codes.size());
  for (const std::string& code : codes) {
    const std::vector<models::Candle> bars = generate_demo_candles(code, now_ms);
    // A series always holds kDemoBarCount bars, so back() and the bar before it exist for any
    // code, even an empty one.
    const models::Candle& last = bars.back();
    const double prev = bars[bars.size() - 2].close;
    models::Snapshot snap;
    snap.thscode = code;
    snap.ticker = ticker_of(code);
    snap.last_price = last.close;
    snap.price_change = round2(last.close - prev);
    // Rounds the percentage to two decimals: a change of 1.5 on 60 gives 250 after scaling, then
    // 2.5.
    snap.price_change_ratio_pct = prev > 0 ? std::round(snap.price_change / prev * 10000) / 100 : 0;
    snap.open_price = last.open;
    snap.high_price = last.high;
    snap.low_price = last.low;
    snap.prev_price = prev;
    snap.volume = last.volume;
    snap.turnover = last.turnover;
    // The stamp is the bar's China midnight, not the time of the call.
    snap.timestamp = last.date_ms;
    out.push_back(std::move(snap));
  }
  return out;
}

std::vector<models::Snapshot> generate_demo_snapshots(std::span<const std::string> codes) {
  return generate_demo_snapshots(codes, system_now_ms());
}

std::vector<models::TickerInfo> search_demo_tickers(std::string_view query) {
  // Lower-casing is ASCII only: the Chinese names have no case.
  const std::string needle = util::ascii_lower(util::trim(query));
  std::vector<models::TickerInfo> out;
  for (const DemoTicker& row : kDemoTickers) {
    models::TickerInfo info = build_demo_ticker(row);
    // The exchange and asset type are not searched. The query " 600 " matches the four codes
    // beginning with 600.
    if (needle.empty() || util::ascii_lower(info.thscode).find(needle) != std::string::npos ||
        util::ascii_lower(info.ticker).find(needle) != std::string::npos ||
        util::ascii_lower(info.name).find(needle) != std::string::npos) {
      out.push_back(std::move(info));
    }
  }
  return out;
}

}  // namespace providers
