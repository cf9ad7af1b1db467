#pragma once
// Helpers shared by the fuzz targets: the input as text, an optional leading choice byte, and the
// checks that trap when a reader's result breaks its documented shape.

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_targets.hpp"
#include <nlohmann/json.hpp>

#include "models/candle.hpp"
#include "models/json_forms.hpp"

namespace fuzz {

inline std::string_view as_text(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// A pick among a target's variants and the text to read.
struct Choice {
  std::uint8_t pick = 0;
  std::string_view text;
};

// The first byte is the pick (0 when empty); the rest is the text.
inline Choice split_choice(Input input) {
  if (input.empty()) return {};
  return {input[0], as_text(input.subspan(1))};
}

// The whole input is the text, so service answers seed the corpus as they are; the pick is the
// byte sum, which any mutation moves.
inline Choice whole_with_pick(Input input) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : input) sum = static_cast<std::uint8_t>(sum + byte);
  return {sum, as_text(input)};
}

// A reader that promises bars ascending with one bar per stamp must never give two bars out of
// order or at the same instant.
inline void require_strictly_ascending(const std::vector<models::Candle>& bars) {
  for (std::size_t i = 1; i < bars.size(); ++i) {
    if (bars[i].date_ms <= bars[i - 1].date_ms) std::abort();
  }
}

template <typename R>
void require_ascending_if_ok(const R& read) {
  if (read.ok()) require_strictly_ascending(*read);
}

// Whatever a reader gives is answered to the page as JSON text, which must always parse.
template <typename T>
void require_json_form(const T& value) {
  if (!nlohmann::json::accept(models::to_json(value))) std::abort();
}

template <typename R>
void require_json_form_if_ok(const R& read) {
  if (read.ok()) require_json_form(*read);
}

}  // namespace fuzz
