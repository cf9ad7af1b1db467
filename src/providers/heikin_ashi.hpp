#pragma once
// Heikin-Ashi form of a candle series. Pure, any thread.

#include <span>
#include <vector>

#include "models/candle.hpp"

namespace providers {

// One output bar per input bar: close = (O+H+L+C)/4; open = (O+C)/2 for the first bar, else the
// mean of the previous output's open and close; high/low also cover the HA open and close (a NaN
// operand is ignored). Time stamps, volume and turnover are copied.
std::vector<models::Candle> to_heikin_ashi(std::span<const models::Candle> candles);

}  // namespace providers
