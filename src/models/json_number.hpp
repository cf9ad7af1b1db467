#pragma once
// The JSON text of a double: the shortest decimal that reads back to the same value, laid out
// exactly as std::to_chars(first, last, value) lays it out (fixed or scientific, whichever is
// shorter, fixed on a tie); a non-finite value as null. Decimals of up to about fifteen significant
// digits, which are most prices and volumes, are found with one multiplication and one division
// checked exactly; any other value goes to std::to_chars. Pure; any thread.

#include <cstddef>
#include <cstdint>

namespace models {

// Room `write_json_number` may use at `out`.
inline constexpr std::size_t kJsonNumberMaxLength = 32;

// Writes the text of `value` at `out`, which must have kJsonNumberMaxLength bytes of room;
// returns the end of what was written.
char* write_json_number(char* out, double value);

// Room `write_json_integer` may use at `out`.
inline constexpr std::size_t kJsonIntegerMaxLength = 24;

// Writes the decimal text of `value` at `out`, which must have kJsonIntegerMaxLength bytes of
// room; returns the end. The same text as std::to_chars.
char* write_json_integer(char* out, std::uint64_t value);
char* write_json_integer(char* out, std::int64_t value);

}  // namespace models
