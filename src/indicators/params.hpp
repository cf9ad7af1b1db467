#pragma once
// Readers of request parameters. Pure functions; safe from any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indicators/types.hpp"

namespace indicators {

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3).
double round_half_away(double value);

// A whole-number parameter: absent gives `fallback`; present is rounded half away from zero, raised
// to at least 1 (NaN gives 1) and saturated at the largest std::size_t. Never 0 when present.
std::size_t int_param(const Params& params, std::string_view name, std::size_t fallback);

// A real parameter as given, or `fallback` when absent.
double float_param(const Params& params, std::string_view name, double fallback);

// Colour of line n from "c<n>": "#rrggbb" (lower case) of a number in 0..16777215, else none.
std::optional<std::string> line_color_param(const Params& params, std::size_t line_number);

// The lines a multi-line kind is asked to draw, ordered by slot: every "p<digits>" parameter (n >= 1)
// with its period, hidden ("v<n>" < 0.5) and zero-period lines dropped; without any such parameter
// one line from the fallback parameter (when named and present) or `default_period`.
std::vector<MaLineSpec> extract_ma_lines(const Params& params,
                                         std::optional<std::string_view> fallback_name,
                                         std::size_t default_period);

}  // namespace indicators
