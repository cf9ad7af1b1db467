#include "indicators/json_io.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace indicators {

namespace {

util::Result<std::string> text_field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return util::make_error(std::string("indicator request lacks \"") + key + "\"");
  if (!it->is_string()) return util::make_error(std::string("indicator request \"") + key + "\" is not a text");
  return it->get<std::string>();
}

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

template <typename Int>
void append_integer(std::string& out, Int value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void append_series(std::string& out, const IndicatorSeries& series) {
  out += "{\"label\":";
  append_text(out, series.label);
  out += ",\"color\":";
  append_text(out, series.color);
  out += ",\"style\":";
  append_text(out, series.style);
  out += ",\"line_width\":";
  append_integer(out, static_cast<unsigned>(series.line_width));
  out += ",\"data\":[";
  bool first = true;
  for (const IndicatorPoint& point : series.data) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"time\":";
    append_integer(out, point.time);
    out += ",\"value\":";
    append_number(out, point.value);
    if (point.color) {
      out += ",\"color\":";
      append_text(out, *point.color);
    }
    out.push_back('}');
  }
  out += "]}";
}

}  // namespace

util::Result<IndicatorRequest> parse_request(const nlohmann::json& value) {
  if (!value.is_object()) return util::make_error("indicator request is not an object");
  IndicatorRequest request;
  for (auto [key, field] : {std::pair{"id", &request.id}, std::pair{"kind", &request.kind},
                            std::pair{"pane", &request.pane}}) {
    auto text = text_field(value, key);
    if (!text) return util::make_error(text.error());
    *field = std::move(text.value());
  }
  auto params = value.find("params");
  if (params == value.end()) return util::make_error("indicator request lacks \"params\"");
  if (!params->is_object()) return util::make_error("indicator request \"params\" is not an object");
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
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto request = parse_request(value[i]);
    if (!request) return util::make_error("requests[" + std::to_string(i) + "]: " + request.error());
    requests.push_back(std::move(request.value()));
  }
  return requests;
}

std::string write_results_json(const std::vector<IndicatorResult>& results) {
  std::string out;
  std::size_t points = 0;
  for (const auto& result : results) {
    for (const auto& series : result.series) points += series.data.size();
  }
  out.reserve(64 + points * 40);
  out.push_back('[');
  bool first_result = true;
  for (const IndicatorResult& result : results) {
    if (!first_result) out.push_back(',');
    first_result = false;
    out += "{\"id\":";
    append_text(out, result.id);
    out += ",\"kind\":";
    append_text(out, result.kind);
    out += ",\"pane\":";
    append_text(out, result.pane);
    out += ",\"series\":[";
    bool first_series = true;
    for (const IndicatorSeries& series : result.series) {
      if (!first_series) out.push_back(',');
      first_series = false;
      append_series(out, series);
    }
    out += "]}";
  }
  out.push_back(']');
  return out;
}

}  // namespace indicators
