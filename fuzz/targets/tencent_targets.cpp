// Fuzz targets over the Tencent quote list, the Tencent daily K-line answer and the Sina A-share
// minute K-line answer.
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "input.hpp"
#include "providers/tencent/daily_parser.hpp"
#include "providers/tencent/quote_parser.hpp"

namespace fuzz {

void tencent_quote(Input input) {
  const std::string_view text = as_text(input);
  // Every key the text names is asked for, so the fields of every line are read.
  providers::tencent::CodeMap codes;
  for (std::size_t at = text.find("v_"); at != std::string_view::npos; at = text.find("v_", at + 2)) {
    const std::size_t end = text.find('=', at);
    if (end == std::string_view::npos) break;
    const std::string key(text.substr(at + 2, end - at - 2));
    codes.emplace(key, key + ".SH");
  }
  codes.emplace("sh600519", "600519.SH");
  require_json_form(providers::tencent::parse_tencent_response(text, codes, 1'715'324'403'000));
}

void tencent_daily(Input input) {
  static constexpr std::array<std::string_view, 3> kAdjust{"qfq", "hfq", ""};
  const Choice choice = whole_with_pick(input);
  std::string code = "sz300750";
  if ((choice.pick & 0x08) == 0) {
    // The code the answer itself carries, so its rows are reached.
    const auto value = nlohmann::json::parse(choice.text, nullptr, false);
    if (value.is_object()) {
      const auto data = value.find("data");
      if (data != value.end() && data->is_object() && !data->empty()) code = data->begin().key();
    }
  }
  const auto read = providers::tencent::parse_tencent_daily_text(
      choice.text, code, kAdjust[choice.pick % kAdjust.size()], (choice.pick & 0x04) != 0);
  require_ascending_if_ok(read);
  require_json_form_if_ok(read);
}

void ashare_minute(Input input) {
  static constexpr std::array<int, 5> kScales{1, 5, 15, 30, 60};
  const Choice choice = whole_with_pick(input);
  require_json_form_if_ok(providers::tencent::parse_sina_minute_text(choice.text, kScales[choice.pick % kScales.size()]));
}

}  // namespace fuzz
