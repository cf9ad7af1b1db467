#include "drawing_analytics/volume_profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace drawing_analytics {

namespace {

constexpr double kFlatRange = 1e-12;  // a candle range (or overlap sum) this small is one price
constexpr double kTieVolume = 1e-9;   // two bin totals this close count as equal

// A candle's weight: its volume, or 1 for a zero, negative or NaN volume.
double weight_of(const models::Candle& candle) { return candle.volume > 0 ? candle.volume : 1.0; }

// The bin of `price`, clamped into the profile; NaN lands in bin 0.
std::size_t bin_of(double price, double bottom, double height, std::size_t bins) {
  const double position = std::floor((price - bottom) / height);
  if (!(position > 0)) return 0;  // also NaN
  if (position >= static_cast<double>(bins - 1)) return bins - 1;
  return static_cast<std::size_t>(position);
}

void add_volume(VolumeProfileBin& bin, bool up, double amount) {
  (up ? bin.up_volume : bin.down_volume) += amount;
  bin.total_volume += amount;
}

// Spreads one candle's weight over the bins its price range covers, in proportion to overlap.
void add_candle(std::vector<VolumeProfileBin>& bins, const models::Candle& candle, double bottom,
                double height) {
  const double weight = weight_of(candle);
  const bool up = candle.close >= candle.open;  // a NaN open or close counts as down
  double low = std::isnan(candle.low) ? candle.high : candle.low;
  double high = std::isnan(candle.high) ? candle.low : candle.high;
  if (low > high) std::swap(low, high);
  const std::size_t first = bin_of(low, bottom, height, bins.size());
  const std::size_t last = bin_of(high, bottom, height, bins.size());
  if (high - low <= kFlatRange || first == last) {
    add_volume(bins[first], up, weight);
    return;
  }
  double overlap_sum = 0;
  for (std::size_t j = first; j <= last; ++j) {
    const double overlap = std::min(high, bins[j].price_high) - std::max(low, bins[j].price_low);
    if (overlap > 0) overlap_sum += overlap;
  }
  if (overlap_sum <= kFlatRange) {
    const double share = weight / static_cast<double>(last - first + 1);
    for (std::size_t j = first; j <= last; ++j) add_volume(bins[j], up, share);
    return;
  }
  for (std::size_t j = first; j <= last; ++j) {
    const double overlap = std::min(high, bins[j].price_high) - std::max(low, bins[j].price_low);
    if (overlap > 0) add_volume(bins[j], up, overlap / overlap_sum * weight);
  }
}

// The busiest bin; among equal ones the one nearest the middle row, then the lower one.
std::size_t point_of_control(const std::vector<VolumeProfileBin>& bins) {
  const double middle = static_cast<double>(bins.size() - 1) / 2.0;
  auto distance = [middle](std::size_t k) { return std::abs(static_cast<double>(k) - middle); };
  std::size_t best = 0;
  for (std::size_t k = 1; k < bins.size(); ++k) {
    const double difference = bins[k].total_volume - bins[best].total_volume;
    if (difference > kTieVolume ||
        (std::abs(difference) <= kTieVolume && distance(k) < distance(best))) {
      best = k;
    }
  }
  return best;
}

// Grows the value area from the point of control until it holds 70% of the volume, two rows at
// a time towards the busier side (the upper side on a tie).
void value_area(const std::vector<VolumeProfileBin>& bins, std::size_t poc, double total,
                std::size_t& lo, std::size_t& hi) {
  const std::size_t top = bins.size() - 1;
  const double target = 0.7 * total;
  double acc = bins[poc].total_volume;
  lo = hi = poc;
  while (acc < target) {
    if (lo == 0 && hi == top) break;
    const bool has_up = hi < top;
    const bool has_down = lo > 0;
    const bool up_two = hi + 2 <= top;
    const bool down_two = lo >= 2;
    const double up = has_up ? bins[hi + 1].total_volume + (up_two ? bins[hi + 2].total_volume : 0) : 0;
    const double down =
        has_down ? bins[lo - 1].total_volume + (down_two ? bins[lo - 2].total_volume : 0) : 0;
    const bool take_up = !has_down || (has_up && up >= down);
    if (take_up) {
      acc += bins[++hi].total_volume;
      if (acc < target && up_two) acc += bins[++hi].total_volume;
    } else {
      acc += bins[--lo].total_volume;
      if (acc < target && down_two) acc += bins[--lo].total_volume;
    }
  }
}

}  // namespace

std::size_t bin_count_for(std::optional<std::uint64_t> wished) {
  if (!wished) return kDefaultBins;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(*wished, kMinBins, kMaxBins));
}

std::optional<VolumeProfile> compute_drawing_analytics_one(std::span<const models::Candle> candles,
                                                           std::int64_t time_a, std::int64_t time_b,
                                                           std::size_t bin_count) {
  if (candles.empty() || bin_count == 0) return std::nullopt;
  const std::int64_t from = std::min(time_a, time_b);
  const std::int64_t to = std::max(time_a, time_b);
  const auto begin = std::lower_bound(candles.begin(), candles.end(), from,
                                      [](const models::Candle& c, std::int64_t t) { return c.time < t; });
  const auto end = std::upper_bound(begin, candles.end(), to,
                                    [](std::int64_t t, const models::Candle& c) { return t < c.time; });
  if (begin == end) return std::nullopt;
  const std::span<const models::Candle> selected(begin, end);

  double bottom = std::numeric_limits<double>::infinity();
  double peak = -std::numeric_limits<double>::infinity();
  for (const models::Candle& candle : selected) {
    if (!std::isnan(candle.low)) bottom = std::min(bottom, candle.low);
    if (!std::isnan(candle.high)) peak = std::max(peak, candle.high);
  }
  if (!std::isfinite(bottom) || !std::isfinite(peak)) return std::nullopt;
  // A flat range is widened so that its bins keep a height.
  const double top = peak > bottom ? peak : bottom + std::max(0.001 * bottom, 0.01);
  const double height = (top - bottom) / static_cast<double>(bin_count);

  VolumeProfile profile;
  profile.min_price = bottom;
  profile.max_price = top;
  profile.bins.resize(bin_count);
  for (std::size_t j = 0; j < bin_count; ++j) {
    const double row = static_cast<double>(j);
    profile.bins[j].price_low = bottom + height * row;
    profile.bins[j].price_high = bottom + height * (row + 1);
    profile.bins[j].price_mid = bottom + height * (row + 0.5);
  }
  for (const models::Candle& candle : selected) {
    add_candle(profile.bins, candle, bottom, height);
    profile.total_volume += weight_of(candle);
  }

  const std::size_t poc = point_of_control(profile.bins);
  profile.poc_price = profile.bins[poc].price_mid;
  profile.poc_volume = profile.bins[poc].total_volume;
  std::size_t lo = poc;
  std::size_t hi = poc;
  value_area(profile.bins, poc, profile.total_volume, lo, hi);
  profile.vah_price = profile.bins[hi].price_high;
  profile.val_price = profile.bins[lo].price_low;
  return profile;
}

}  // namespace drawing_analytics
