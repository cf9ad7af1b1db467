#pragma once
// The chart context commands: the symbol, timeframe and adjustment of the focused chart, which
// the monitor adds to its codes and the tail reconciler follows. Synchronous bodies (main
// thread); they answer null and fail only on arguments.
//
//   set_chart_context (thscode, timeframe, adjust) -> null; each part trimmed and stored when
//                     not empty (a blank part keeps the stored one), one lock at a time; then
//                     chart_context_changed is raised, also when all three were blank
//   set_active_symbol (thscode)                    -> null; a non-blank trimmed symbol is stored
//                     and chart_context_changed raised; a blank one does neither
// Texts are stored exactly as trimmed: no case folding, no check against known values.

#include "commands/call.hpp"

namespace commands {

Reply set_chart_context(Call& call);
Reply set_active_symbol(Call& call);

}  // namespace commands
