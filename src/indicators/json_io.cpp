/*
 * Reads indicator requests from JSON and writes indicator results back as JSON. Reading goes from
 * the list to one request to its text fields, stops at the first mismatch and passes the message
 * up, each level adding where it happened. Writing first estimates the size of the answer to give
 * the writer its room, then walks results, series and points in order, sending every text value
 * through one function that decides whether it needs escaping here.
 */
#include "indicators/json_io.hpp"

#include <algorithm>
#include <cstdio>

#include "models/json_writer.hpp"

namespace indicators {

namespace {

// A key that is present with null counts as found, so it is reported as not a text rather than as
// lacking.
util::Result<std::string> text_field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return util::make_error(std::string("indicator request lacks \"") + key + "\"");
  if (!it->is_string()) return util::make_error(std::string("indicator request \"") + key + "\" is not a text");
  return it->get<std::string>();
}

// Appends `text` quoted: quotes, backslashes and control characters escaped, other bytes as is.
void append_text(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char ch : text) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(ch));
          out += escaped;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// A text value: printable ASCII without quotes or backslashes goes through the writer as it
// stands (the same bytes); anything else is escaped here, non-ASCII bytes kept as they are.
void write_text(models::JsonWriter& w, std::string_view text) {
  // An empty text passes this test and goes to the writer too. A label such as "KC上轨" fails at its
  // first non-ASCII byte and takes the escaping path.
  const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
  });
  if (plain) return w.string(text);
  std::string escaped;
  append_text(escaped, text);
  // The escaped text already has its quotes, so it must go in raw.
  w.raw(escaped);
}

void write_series(models::JsonWriter& w, const IndicatorSeries& series) {
  w.begin_object();
  w.key("label");
  write_text(w, series.label);
  w.key("color");
  write_text(w, series.color);
  w.key("style");
  write_text(w, series.style);
  w.key("line_width");
  w.uint64(series.line_width);
  w.key("data");
  w.begin_array();
  for (const IndicatorPoint& point : series.data) {
    w.begin_object();
    w.key("time");
    w.int64(point.time);
    w.key("value");
    w.number(point.value);
    // The colour key is written just for points that have their own colour; for the others the
    // reader of the JSON has only the colour of the series.
    if (point.color) {
      w.key("color");
      write_text(w, *point.color);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// Room for the answer: the fixed bytes of each result, series and point, a 13-digit time and a
// 17-digit value per point, and every text's length.
std::size_t answer_size_estimate(const std::vector<IndicatorResult>& results) {
  // These constants must follow the keys written by write_series and write_results_json. A point
  // without its own colour counts 50 bytes, so a series of 1000 such points adds 50000. Characters
  // that grow when escaped are counted at their plain length, so the sum is an estimate and not an
  // upper bound.
  constexpr std::size_t kPerResult = 48;
  constexpr std::size_t kPerSeries = 64;
  constexpr std::size_t kPerPoint = 20 + 13 + 17;
  // The bytes of ,"color":"" around the colour text.
  constexpr std::size_t kPerColor = 11;
  std::size_t size = 2;
  for (const IndicatorResult& result : results) {
    size += kPerResult + result.id.size() + result.kind.size() + result.pane.size();
    for (const IndicatorSeries& series : result.series) {
      size += kPerSeries + series.label.size() + series.color.size() + series.style.size();
      size += series.data.size() * kPerPoint;
      for (const IndicatorPoint& point : series.data) {
        if (point.color) size += kPerColor + point.color->size();
      }
    }
  }
  return size;
}

}  // namespace

util::Result<IndicatorRequest> parse_request(const nlohmann::json& value) {
  if (!value.is_object()) return util::make_error("indicator request is not an object");
  IndicatorRequest request;
  // Each key is paired with the address of the member it fills. The order of the pairs decides
  // which message comes back when several fields are wrong: id, then kind, then pane.
  for (auto [key, field] : {std::pair{"id", &request.id}, std::pair{"kind", &request.kind},
                            std::pair{"pane", &request.pane}}) {
    auto text = text_field(value, key);
    if (!text) return util::make_error(text.error());
    *field = std::move(text.value());
  }
  auto params = value.find("params");
  if (params == value.end()) return util::make_error("indicator request lacks \"params\"");
  if (!params->is_object()) return util::make_error("indicator request \"params\" is not an object");
  // An empty object is accepted and leaves the parameters empty. Integers are stored as doubles,
  // so 20 becomes 20.0; true, null and "20" are not numbers and fail the whole request.
  for (auto it = params->begin(); it != params->end(); ++it) {
    if (!it->is_number()) return util::make_error("indicator parameter \"" + it.key() + "\" is not a number");
    request.params.emplace(it.key(), it->get<double>());
  }
  return request;
}

util::Result<std::vector<IndicatorRequest>> parse_requests(const nlohmann::json& value) {
  if (!value.is_array()) return util::make_error("indicator requests are not a list");
  std::vector<IndicatorRequest> requests;
  requests.reserve(value.size());
  // One bad request rejects the whole list. The index counts from 0, so a third request without a
  // kind gives: requests[2]: indicator request lacks "kind".
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto request = parse_request(value[i]);
    if (!request) return util::make_error("requests[" + std::to_string(i) + "]: " + request.error());
    requests.push_back(std::move(request.value()));
  }
  return requests;
}

std::string write_results_json(const std::vector<IndicatorResult>& results) {
  models::JsonWriter w(answer_size_estimate(results));
  w.begin_array();
  for (const IndicatorResult& result : results) {
    w.begin_object();
    w.key("id");
    write_text(w, result.id);
    w.key("kind");
    write_text(w, result.kind);
    w.key("pane");
    write_text(w, result.pane);
    w.key("series");
    w.begin_array();
    for (const IndicatorSeries& series : result.series) write_series(w, series);
    w.end_array();
    w.end_object();
  }
  w.end_array();
  return std::move(w).take();
}

}  // namespace indicators
