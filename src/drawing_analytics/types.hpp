#pragma once
// The records of the drawing analytics: what a drawing asks for and what the renderer draws
// (volume-profile bins with point of control and value area, anchored VWAP with a one-sigma band).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drawing_analytics {

// One drawing to analyse. `kind` is matched exactly: "frvp", "anchored_vp" or "anchored_vwap";
// any other text is kept and answered without numbers.
struct DrawingAnalyticsRequest {
  std::string id;
  std::string kind;
  std::int64_t t1 = 0;                   // first anchor, epoch seconds
  std::optional<std::int64_t> t2;        // second anchor, epoch seconds
  std::optional<std::uint64_t> num_bins; // wished number of price bins

  bool operator==(const DrawingAnalyticsRequest&) const = default;
};

// One price row of a profile.
struct VolumeProfileBin {
  double price_low = 0;
  double price_high = 0;
  double price_mid = 0;
  double up_volume = 0;
  double down_volume = 0;
  double total_volume = 0;
};

// A volume profile: equal-height bins from the lowest price upward, the point of control (the
// busiest bin) and the value area around it.
struct VolumeProfile {
  std::vector<VolumeProfileBin> bins;
  double poc_price = 0;     // priceMid of the point-of-control bin
  double poc_volume = 0;    // totalVolume of that bin
  double vah_price = 0;     // priceHigh of the highest value-area bin
  double val_price = 0;     // priceLow of the lowest value-area bin
  double total_volume = 0;  // sum of the weights of the selected candles
  double min_price = 0;     // lowest low
  double max_price = 0;     // highest high, or the widened top of a flat range
};

// One point of an anchored VWAP: the running volume-weighted typical price and one standard
// deviation either side, at a candle's time.
struct AnchoredVwapPoint {
  std::int64_t time = 0;
  double vwap = 0;
  double upper = 0;
  double lower = 0;
};

// The answer to one request. `frvp` carries the profile of both profile kinds; `avwap` is set
// (possibly empty) for "anchored_vwap" only.
struct DrawingAnalyticsResult {
  std::string id;
  std::string kind;
  std::optional<VolumeProfile> frvp;
  std::optional<std::vector<AnchoredVwapPoint>> avwap;
};

}  // namespace drawing_analytics
