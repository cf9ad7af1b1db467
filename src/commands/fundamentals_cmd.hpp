#pragma once
// `get_fundamental_overview`: the fundamentals overview of one code from the keyed Fuyao data
// service. Asynchronous command body (async pool); blocks for up to five requests.
//
// Argument `thscode` (text). When the stored "fuyao_api_key" is blank, missing or cannot be read,
// answers at once the empty overview with the argument unchanged and the note asking for a key;
// otherwise the overview of the fetch (which never fails). Never rejects on its own account.

#include <string>
#include <string_view>

#include "commands/call.hpp"

namespace commands {

inline constexpr std::string_view kNoKeyOverviewNote =
    "未配置扶摇 API Key，请在右上角设置中填写以加载财务与估值数据";

Reply get_fundamental_overview(Call& call);

}  // namespace commands
