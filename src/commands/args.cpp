/*
 * Reads one command's arguments out of a JSON value. Each typed getter pairs a key with a read_*
 * function and hands both to a header template, which finds the value through `lookup` and wraps a
 * reader's complaint with `invalid`. So `lookup` alone decides about absence and null, while the
 * read_* functions judge only JSON type and range. Failures travel as returned texts, and the
 * getters leave the Args unchanged, so keys may be read repeatedly and in whatever order.
 */
#include "commands/args.hpp"

#include <limits>
#include <utility>

#include "models/arg_reader.hpp"
#include "models/json_writer.hpp"

namespace commands {

namespace {

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command).append(" missing required key ").append(key);
  return text;
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text.append(command)
      .append(" expected a value for key ")
      .append(key)
      .append(" but the IPC call used a bytes payload");
  return text;
}

// "invalid value: integer `-1`, expected usize": an integer outside the argument's range.
std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
  std::string text = "invalid value: integer `" + models::dump_json_value(value) + "`, expected ";
  text.append(expected);
  return text;
}

}  // namespace

// The name is copied into a string, so the caller's view need not outlive the Args.
Args::Args(std::string_view command, nlohmann::json value, bool bytes_payload)
    : command_(command), value_(std::move(value)), bytes_payload_(bytes_payload) {}

Args Args::from_json_text(std::string_view command, std::string_view body) {
  // These four characters are JSON's own whitespace, so a body of only blanks counts as empty
  // instead of reaching the parser.
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Args(command, nlohmann::json::object(), false);
  }
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error comes back as a discarded value. Null takes its place and
  // is not an object, so `lookup` reports a required key as missing for a body such as `{"a":`.
  if (parsed.is_discarded()) parsed = nullptr;  // holds no keys
  return Args(command, std::move(parsed), false);
}

Args Args::from_bytes(std::string_view command) { return Args(command, nullptr, true); }

Args Args::from_json(std::string_view command, nlohmann::json value) {
  return Args(command, std::move(value), false);
}

// The returned pointer aims into `value_` and is good only while this Args lives. The payload test
// comes first, so with a bytes payload even an optional key fails rather than reading as absent.
util::Result<const nlohmann::json*> Args::lookup(std::string_view key, bool required) const {
  if (bytes_payload_) return util::make_error(bytes_payload_text(command_, key));
  const nlohmann::json* found = nullptr;
  if (value_.is_object()) {
    auto it = value_.find(key);
    if (it != value_.end()) found = &*it;
  }
  if (found == nullptr) {
    if (required) return util::make_error(missing_key_text(command_, key));
    return found;
  }
  // A required null is passed on as a found value for the reader to refuse by type: `{"id":null}`
  // ends in "invalid args", `{}` in "missing required key". For an optional key both give a null
  // pointer.
  if (!required && found->is_null()) return static_cast<const nlohmann::json*>(nullptr);
  return found;
}

util::Error Args::invalid(std::string_view key, std::string_view description) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(description);
  return util::make_error(std::move(text));
}

util::Result<std::string> Args::text(std::string_view key) const {
  return value<std::string>(key, read_text);
}
util::Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  return optional_value<std::string>(key, read_text);
}
util::Result<bool> Args::flag(std::string_view key) const { return value<bool>(key, read_flag); }
util::Result<std::optional<bool>> Args::optional_flag(std::string_view key) const {
  return optional_value<bool>(key, read_flag);
}
util::Result<double> Args::number(std::string_view key) const {
  return value<double>(key, read_number);
}
util::Result<std::optional<double>> Args::optional_number(std::string_view key) const {
  return optional_value<double>(key, read_number);
}
util::Result<std::int64_t> Args::int64(std::string_view key) const {
  return value<std::int64_t>(key, read_int64);
}
util::Result<std::optional<std::size_t>> Args::optional_index(std::string_view key) const {
  return optional_value<std::size_t>(key, read_index);
}
util::Result<std::vector<std::string>> Args::text_list(std::string_view key) const {
  return list<std::string>(key, read_text);
}
util::Result<std::optional<std::vector<std::string>>> Args::optional_text_list(
    std::string_view key) const {
  return optional_list<std::string>(key, read_text);
}

util::Result<std::string> read_text(const nlohmann::json& value) {
  if (!value.is_string()) return util::make_error(models::invalid_type_message(value, "a string"));
  return value.get<std::string>();
}

util::Result<bool> read_flag(const nlohmann::json& value) {
  if (!value.is_boolean()) return util::make_error(models::invalid_type_message(value, "a boolean"));
  return value.get<bool>();
}

util::Result<double> read_number(const nlohmann::json& value) {
  // Integers pass as well; those beyond 2^53 may be rounded to a nearby double.
  if (!value.is_number()) return util::make_error(models::invalid_type_message(value, "f64"));
  return value.get<double>();
}

util::Result<std::int64_t> read_int64(const nlohmann::json& value) {
  // The parser stores non-negative integers as unsigned and negative ones as signed, and
  // is_number_integer is true for both. The unsigned case must therefore come first, or a large
  // value would be converted without a range check. For example, 9223372036854775808 is one above
  // the signed maximum and is refused here.
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return util::make_error(invalid_value(value, "i64"));
    }
    return static_cast<std::int64_t>(raw);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return util::make_error(models::invalid_type_message(value, "i64"));
}

util::Result<std::size_t> read_index(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto raw = value.get<std::uint64_t>();
    // Can hold only where size_t is narrower than 64 bits: with 32 bits, 4294967296 is refused
    // instead of being cut to 0.
    if (raw > std::numeric_limits<std::size_t>::max()) {
      return util::make_error(invalid_value(value, "usize"));
    }
    return static_cast<std::size_t>(raw);
  }
  // Unsigned values have already returned, so parsed text brings only negatives here: -1 is
  // answered as out of range, whereas 1.0 falls through to the type error below.
  if (value.is_number_integer()) return util::make_error(invalid_value(value, "usize"));
  return util::make_error(models::invalid_type_message(value, "usize"));
}

}  // namespace commands
