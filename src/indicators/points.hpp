#pragma once
// Building drawable series from value vectors: rounding, point lists, palettes. Pure; any thread.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "indicators/primitives.hpp"
#include "indicators/types.hpp"

namespace indicators {

using Palette = std::array<std::string_view, 10>;

inline constexpr Palette LINE_PALETTE = {"#f59e0b", "#2962ff", "#a855f7", "#ec4899", "#10b981",
                                         "#06b6d4", "#f97316", "#ef4444", "#38bdf8", "#eab308"};
inline constexpr Palette ALT_LINE_PALETTE = {"#06b6d4", "#f97316", "#8b5cf6", "#f59e0b", "#2962ff",
                                             "#ec4899", "#10b981", "#ef4444", "#38bdf8", "#eab308"};

// The value times 10,000, rounded half away from zero, divided by 10,000.
double round4(double value);

// One point per candle i < min(candles, values) whose value is finite, rounded to four decimals,
// without colour; non-finite values leave gaps.
std::vector<IndicatorPoint> to_indicator_points(Candles candles, Values values);

// A "line" series of the given label, colour, width and points.
IndicatorSeries build_line_series(std::string label, std::string color, std::uint8_t line_width,
                                  std::vector<IndicatorPoint> points);

// A series of another style ("histogram", "dots") with the same fields.
IndicatorSeries build_series(std::string label, std::string color, std::string style,
                             std::uint8_t line_width, std::vector<IndicatorPoint> points);

// A label of the form "NAME(period)".
std::string label_with_period(std::string_view name, std::size_t period);

// Label, colour and width of one line of a kind that draws a fixed set of lines.
struct LineStyle {
  std::string label;
  std::string color;
  std::uint8_t width = 1;
};

// One line series per style, the i-th from values[i] through to_indicator_points.
std::vector<IndicatorSeries> fixed_lines(Candles candles, std::initializer_list<LineStyle> styles,
                                         std::span<const Series> values);

// Appends a point, replacing the last one when it sits at the same time, so that a series never
// carries two points at one time (the later point wins).
void push_unique_time(std::vector<IndicatorPoint>& points, IndicatorPoint point);

}  // namespace indicators
