/*
 * Pairs each fuzz target's name with its function in one fixed table, which the fuzz entry
 * searches by exact name.
 */
#include <array>

#include "fuzz_targets.hpp"

namespace fuzz {

namespace {

// Static storage keeps the span and the entry pointers handed out below valid for the whole
// process.
constexpr std::array<Target, 12> kTargets{{
    {"tencent_quote", tencent_quote},
    {"tencent_daily", tencent_daily},
    {"ashare_minute", ashare_minute},
    {"sina_hq", sina_hq},
    {"sina_klines", sina_klines},
    {"yahoo_chart", yahoo_chart},
    {"yahoo_search", yahoo_search},
    {"binance", binance},
    {"okx", okx},
    {"tickflow", tickflow},
    {"fuyao", fuyao},
    {"command_args", command_args},
}};

}  // namespace

std::span<const Target> targets() { return kTargets; }

const Target* find_target(std::string_view name) {
  for (const Target& target : kTargets) {
    if (target.name == name) return &target;
  }
  return nullptr;
}

}  // namespace fuzz
