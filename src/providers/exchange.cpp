/*
 * Maps the different spellings of an exchange to one label, using the code's suffix only when no
 * label is given.
 */
#include "providers/exchange.hpp"

#include "util/text.hpp"

namespace providers {

std::string format_exchange(std::optional<std::string_view> exchange, std::string_view thscode) {
  std::string label;
  // A label that is present but empty still wins over the suffix and gives "".
  if (exchange) {
    label = util::ascii_upper(*exchange);
  } else if (util::ends_with(thscode, ".SH")) {
    label = "SH";
  } else if (util::ends_with(thscode, ".SZ")) {
    label = "SZ";
  } else if (util::ends_with(thscode, ".BJ")) {
    label = "BJ";
  }
  if (label == "SH" || label == "SSE") return "SSE";
  if (label == "SZ" || label == "SZSE") return "SZSE";
  if (label == "BJ" || label == "BSE") return "BSE";
  return label;
}

}  // namespace providers
