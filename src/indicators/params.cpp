#include "indicators/params.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace indicators {

namespace {

// Rounds half away from zero, raises to at least `floor_value`, saturates at the largest size_t.
std::size_t to_count(double value, double floor_value) {
  double r = round_half_away(value);
  if (!(r >= floor_value)) r = floor_value;  // NaN lands here too
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::size_t>::max());
  if (r >= kMax) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(r);
}

const double* find_param(const Params& params, std::string_view name) {
  auto it = params.find(name);
  return it == params.end() ? nullptr : &it->second;
}

// Reads the decimal digits after the prefix letter as a line number; 0 when not a line name.
std::size_t line_number_of(std::string_view name, char prefix) {
  if (name.size() < 2 || name[0] != prefix) return 0;
  std::size_t n = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    char ch = name[i];
    if (ch < '0' || ch > '9') return 0;
    std::size_t digit = static_cast<std::size_t>(ch - '0');
    if (n > (std::numeric_limits<std::size_t>::max() - digit) / 10) return 0;
    n = n * 10 + digit;
  }
  return n;
}

// A line is hidden by "v<n>" below 0.5. The single-line form also hides on a value that is not a
// number at all, the multi-line form keeps such a line.
bool line_visible(const Params& params, std::size_t line_number, bool hide_unordered) {
  const double* v = find_param(params, "v" + std::to_string(line_number));
  if (v == nullptr) return true;
  return hide_unordered ? *v >= 0.5 : !(*v < 0.5);
}

}  // namespace

double round_half_away(double value) { return std::round(value); }

std::size_t int_param(const Params& params, std::string_view name, std::size_t fallback) {
  const double* v = find_param(params, name);
  return v == nullptr ? fallback : to_count(*v, 1.0);
}

double float_param(const Params& params, std::string_view name, double fallback) {
  const double* v = find_param(params, name);
  return v == nullptr ? fallback : *v;
}

std::optional<std::string> line_color_param(const Params& params, std::size_t line_number) {
  const double* v = find_param(params, "c" + std::to_string(line_number));
  if (v == nullptr || !std::isfinite(*v) || *v < 0 || *v > 16777215.0) return std::nullopt;
  auto rgb = static_cast<unsigned long>(round_half_away(*v)) & 0xFFFFFFul;
  char text[8];
  std::snprintf(text, sizeof text, "#%06lx", rgb);
  return std::string(text);
}

std::vector<MaLineSpec> extract_ma_lines(const Params& params,
                                         std::optional<std::string_view> fallback_name,
                                         std::size_t default_period) {
  std::vector<std::pair<std::size_t, std::size_t>> periods;  // (line number, period)
  for (const auto& [name, value] : params) {
    std::size_t n = line_number_of(name, 'p');
    if (n != 0) periods.emplace_back(n, to_count(value, 0.0));
  }
  std::vector<MaLineSpec> lines;
  if (!periods.empty()) {
    std::stable_sort(periods.begin(), periods.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [n, period] : periods) {
      if (period == 0 || !line_visible(params, n, false)) continue;
      lines.push_back(MaLineSpec{n - 1, period, line_color_param(params, n)});
    }
    return lines;
  }
  std::size_t period = default_period;
  if (fallback_name) {
    if (const double* v = find_param(params, *fallback_name)) period = to_count(*v, 0.0);
  }
  if (period == 0 || !line_visible(params, 1, true)) return lines;
  lines.push_back(MaLineSpec{0, period, line_color_param(params, 1)});
  return lines;
}

}  // namespace indicators
