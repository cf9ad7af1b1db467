#pragma once
// The parts of the application state that the command bodies of this folder reach, in one
// place, and the read-one-argument, call-storage-once shapes most record commands share. Main
// thread or async pool; each part of the state guards itself.

#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "providers/health/provider_health.hpp"
#include "storage/storage.hpp"
#include "commands/call.hpp"

namespace commands {

inline storage::Storage& storage_of(const Call& call) { return *call.state->storage; }

// Provider health, or null in a state built without it (then health reads as an empty list and
// resets do nothing, as with an unusable health lock).
inline providers::health::ProviderHealth* health_of(const Call& call) { return call.state->health.get(); }

// Reads the text argument `key` and hands it to one storage write (a delete, mostly).
template <typename Write>
Reply write_by_text(Call& call, std::string_view key, Write write) {
  auto value = call.args.text(key);
  if (!value) return error_of(value);
  return null_or_error(write(storage_of(call), *value));
}

// Reads the record argument `key` and hands it to one storage write.
template <typename T, typename Write>
Reply write_record(Call& call, std::string_view key, ValueReader<T> reader, Write write) {
  auto record = call.args.value<T>(key, reader);
  if (!record) return error_of(record);
  return null_or_error(write(storage_of(call), *record));
}

}  // namespace commands
