#pragma once
// The answer of the Tencent real-time quote service: lines of the form
//   v_<tencent code>="f0~f1~...~f37~...";
// Pure and thread-safe; never fails (unusable lines are skipped).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/snapshot.hpp"

namespace providers::tencent {

// Tencent code → the thscode (trimmed, upper-cased) it was requested for.
using CodeMap = std::unordered_map<std::string, std::string>;

// One snapshot per usable line whose key is in `codes`, in line order. `now_ms` stamps quotes
// whose time is missing or unreadable.
std::vector<models::Snapshot> parse_tencent_response(std::string_view text, const CodeMap& codes,
                                                     std::int64_t now_ms);

}  // namespace providers::tencent
