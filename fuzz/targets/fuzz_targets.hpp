#pragma once
// The fuzz targets: each feeds one byte string to the readers of one kind of outside text (a
// service answer or the arguments of a page command) and traps when a reader breaks its own
// contract. A target must never crash, hang or leak on any input; that is what the fuzzers and
// the replay test check. Every target is safe to call again and again in one process.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

using Input = std::span<const std::uint8_t>;
using TargetFn = void (*)(Input input);

struct Target {
  std::string_view name;  // as listed in fuzz/targets.txt
  TargetFn run;
};

// Every target, in the order of fuzz/targets.txt.
std::span<const Target> targets();

// The target named `name`, or null.
const Target* find_target(std::string_view name);

void tencent_quote(Input input);
void tencent_daily(Input input);
void ashare_minute(Input input);
void sina_hq(Input input);
void sina_klines(Input input);
void yahoo_chart(Input input);
void yahoo_search(Input input);
void binance(Input input);
void okx(Input input);
void tickflow(Input input);
void fuyao(Input input);
void command_args(Input input);

}  // namespace fuzz
