/*
 * Turns page JSON into a drawing request and drawing answers into JSON text. Reading first brings
 * the array form to the object form, so one set of field checks serves both. Writing appends to a
 * single string that is handed down through the helpers, with braces, commas and brackets held in
 * the key literals, so the order of the append calls is itself the syntax of the output.
 */
#include "drawing_analytics/json_io.hpp"

#include <charconv>

#include "models/arg_reader.hpp"
#include "models/json_writer.hpp"

namespace drawing_analytics {

namespace {

constexpr std::size_t kArrayFormLength = 5;

// The five values of the array form as the object form's members, so both read alike.
nlohmann::json object_of_array(const nlohmann::json& value) {
  // Indexing a const array past its end is undefined, so the caller must have checked for exactly
  // five values first.
  return nlohmann::json{{"id", value[0]}, {"kind", value[1]}, {"t1", value[2]},
                        {"t2", value[3]}, {"numBins", value[4]}};
}

void append_integer(std::string& out, std::int64_t value) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion always
  // fits and its error code needs no test. No terminating zero is written; the returned pointer
  // marks the end.
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

// The key text also carries whatever punctuation comes before it, such as the opening brace of an
// object or the comma after the previous member.
void append_member(std::string& out, const char* key_and_colon, double value) {
  out += key_and_colon;
  models::append_json_number(out, value);
}

void append_profile(std::string& out, const VolumeProfile& profile) {
  out += "{\"bins\":[";
  bool first = true;
  for (const VolumeProfileBin& bin : profile.bins) {
    if (!first) out.push_back(',');
    first = false;
    append_member(out, "{\"priceLow\":", bin.price_low);
    append_member(out, ",\"priceHigh\":", bin.price_high);
    append_member(out, ",\"priceMid\":", bin.price_mid);
    append_member(out, ",\"upVolume\":", bin.up_volume);
    append_member(out, ",\"downVolume\":", bin.down_volume);
    append_member(out, ",\"totalVolume\":", bin.total_volume);
    out.push_back('}');
  }
  // The leading bracket closes the bins array, which also holds when there are no bins: the text
  // then reads "bins":[] and goes on with pocPrice.
  append_member(out, "],\"pocPrice\":", profile.poc_price);
  append_member(out, ",\"pocVolume\":", profile.poc_volume);
  append_member(out, ",\"vahPrice\":", profile.vah_price);
  append_member(out, ",\"valPrice\":", profile.val_price);
  append_member(out, ",\"totalVolume\":", profile.total_volume);
  append_member(out, ",\"minPrice\":", profile.min_price);
  append_member(out, ",\"maxPrice\":", profile.max_price);
  out.push_back('}');
}

void append_points(std::string& out, const std::vector<AnchoredVwapPoint>& points) {
  out.push_back('[');
  bool first = true;
  for (const AnchoredVwapPoint& point : points) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"time\":";
    append_integer(out, point.time);
    append_member(out, ",\"vwap\":", point.vwap);
    append_member(out, ",\"upper\":", point.upper);
    append_member(out, ",\"lower\":", point.lower);
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace

util::Result<DrawingAnalyticsRequest> read_request(const nlohmann::json& value) {
  // The converted value is an object, so the function calls itself at most once.
  if (value.is_array()) {
    if (value.size() != kArrayFormLength) {
      return util::make_error("invalid length " + std::to_string(value.size()) +
                              ", expected an array of 5 values (id, kind, t1, t2, numBins)");
    }
    // Null stands for "no value" in the array form, but the two last places must be filled.
    return read_request(object_of_array(value));
  }
  models::ObjectReader reader(value, "struct DrawingAnalyticsRequest");
  DrawingAnalyticsRequest request;
  reader.required("id", request.id);
  reader.required("kind", request.kind);
  reader.required("t1", request.t1);
  reader.optional("t2", request.t2);
  reader.optional("numBins", request.num_bins);
  // The reader is asked once, after all fields have been tried, so a request filled only in part
  // is never returned as a success.
  if (!reader.ok()) return util::make_error(reader.error());
  return request;
}

std::string write_results_json(const std::vector<DrawingAnalyticsResult>& results) {
  std::string out;
  out.reserve(128);
  out.push_back('[');
  bool first = true;
  for (const DrawingAnalyticsResult& result : results) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"id\":";
    models::append_json_string(out, result.id);
    out += ",\"kind\":";
    models::append_json_string(out, result.kind);
    if (result.frvp) {
      out += ",\"frvp\":";
      append_profile(out, *result.frvp);
    }
    // This tests whether the list is set, not whether it has points: a VWAP without points is
    // written as "avwap":[], while the other kinds leave the key out.
    if (result.avwap) {
      out += ",\"avwap\":";
      append_points(out, *result.avwap);
    }
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

}  // namespace drawing_analytics
