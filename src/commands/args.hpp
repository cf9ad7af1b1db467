#pragma once
// The arguments of one command call: a JSON object read key by key, with the texts the page sees
// when an argument is missing or malformed. Every reader returns the value or the whole error text
// of the call, ready to be answered:
//
//   "command {command} missing required key {key}"
//   "invalid args `{key}` for command `{command}`: {description}"
//   "command {command} expected a value for key {key} but the IPC call used a bytes payload"
//
// Rules shared by every reader: keys that no reader asks for are ignored; an argument object that
// is not a JSON object holds no keys; an optional argument treats an absent key and null alike
// (none); a required argument present as null has the wrong type ("invalid args"). Integers must be
// JSON integers in range: 1.0 and 1e3 are floats and are refused.
//
// An Args borrows nothing: it owns the parsed object. Not thread-safe; one call reads its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/arg_reader.hpp"
#include "util/result.hpp"

namespace commands {

// Reads one JSON value into a T, or fails with the reader's description of the mismatch (the text
// after the colon of "invalid args"). Record readers of models have this shape.
template <typename T>
using ValueReader = util::Result<T> (*)(const nlohmann::json& value);

class Args {
 public:
  // The arguments of `command` from the request body: JSON text (an empty body counts as an empty
  // object; text that does not parse as JSON holds no keys).
  static Args from_json_text(std::string_view command, std::string_view body);
  // A request that carried a binary body: every reader fails with the bytes-payload text.
  static Args from_bytes(std::string_view command);
  // The arguments of `command` from an already parsed value.
  static Args from_json(std::string_view command, nlohmann::json value);

  util::Result<std::string> text(std::string_view key) const;
  util::Result<std::optional<std::string>> optional_text(std::string_view key) const;
  util::Result<bool> flag(std::string_view key) const;
  util::Result<std::optional<bool>> optional_flag(std::string_view key) const;
  // Any JSON number, read as a double.
  util::Result<double> number(std::string_view key) const;
  util::Result<std::optional<double>> optional_number(std::string_view key) const;
  // A JSON integer in the signed 64-bit range.
  util::Result<std::int64_t> int64(std::string_view key) const;
  // A JSON integer from 0 to the largest index.
  util::Result<std::optional<std::size_t>> optional_index(std::string_view key) const;
  util::Result<std::vector<std::string>> text_list(std::string_view key) const;
  util::Result<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const;

  // A value read by `reader` (a record, or any type another module defines).
  template <typename T>
  util::Result<T> value(std::string_view key, ValueReader<T> reader) const {
    auto found = lookup(key, true);
    if (!found) return util::make_error(found.error());
    return convert(key, **found, reader);
  }
  template <typename T>
  util::Result<std::optional<T>> optional_value(std::string_view key, ValueReader<T> reader) const {
    auto found = lookup(key, false);
    if (!found) return util::make_error(found.error());
    if (*found == nullptr) return std::optional<T>();
    auto read = convert(key, **found, reader);
    if (!read) return util::make_error(read.error());
    return std::optional<T>(std::move(read).value());
  }

  // A JSON array whose every element is read by `reader`; the first bad element fails the call.
  template <typename T>
  util::Result<std::vector<T>> list(std::string_view key, ValueReader<T> reader) const {
    auto found = lookup(key, true);
    if (!found) return util::make_error(found.error());
    return convert_list(key, **found, reader);
  }
  template <typename T>
  util::Result<std::optional<std::vector<T>>> optional_list(std::string_view key,
                                                            ValueReader<T> reader) const {
    auto found = lookup(key, false);
    if (!found) return util::make_error(found.error());
    if (*found == nullptr) return std::optional<std::vector<T>>();
    auto read = convert_list(key, **found, reader);
    if (!read) return util::make_error(read.error());
    return std::optional<std::vector<T>>(std::move(read).value());
  }

  std::string_view command() const { return command_; }

 private:
  Args(std::string_view command, nlohmann::json value, bool bytes_payload);

  // The value under `key`: an error text for the bytes payload or a missing required key; null
  // for an absent (or null) optional argument.
  util::Result<const nlohmann::json*> lookup(std::string_view key, bool required) const;
  util::Error invalid(std::string_view key, std::string_view description) const;

  template <typename T>
  util::Result<T> convert(std::string_view key, const nlohmann::json& value,
                          ValueReader<T> reader) const {
    auto read = reader(value);
    if (!read) return invalid(key, read.error());
    return read;
  }
  template <typename T>
  util::Result<std::vector<T>> convert_list(std::string_view key, const nlohmann::json& value,
                                            ValueReader<T> reader) const;

  std::string command_;
  nlohmann::json value_;
  bool bytes_payload_ = false;
};

// Element readers shared by the typed readers above and by other modules' list arguments; their
// failures are worded as the record readers of models word them ("invalid type: string \"x\",
// expected a boolean", "invalid value: integer `-1`, expected usize").
util::Result<std::string> read_text(const nlohmann::json& value);
util::Result<bool> read_flag(const nlohmann::json& value);
util::Result<double> read_number(const nlohmann::json& value);
util::Result<std::int64_t> read_int64(const nlohmann::json& value);
util::Result<std::size_t> read_index(const nlohmann::json& value);

template <typename T>
util::Result<std::vector<T>> Args::convert_list(std::string_view key, const nlohmann::json& value,
                                                ValueReader<T> reader) const {
  if (!value.is_array()) return invalid(key, models::invalid_type_message(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const nlohmann::json& element : value) {
    auto read = reader(element);
    if (!read) return invalid(key, read.error());
    out.push_back(std::move(read).value());
  }
  return out;
}

}  // namespace commands
