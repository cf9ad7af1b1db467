/*
 * Parses a response body into one JSON value and turns the decoder's exceptions into error
 * results. The library accepts repeated keys, so rejecting them takes a parser callback that notes
 * the first repeat.
 */
#include "net/json_body.hpp"

#include <set>
#include <string>
#include <vector>

#include "net/remote_text.hpp"

namespace net {

util::Result<nlohmann::json> parse_json_body(std::string_view body, DuplicateKeys duplicates) {
  using json = nlohmann::json;
  // One set of seen keys per open object; only filled when duplicates are rejected.
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  json::parser_callback_t on_event = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      // Keys are compared within one object: {"a":{"a":1}} passes, {"a":1,"a":2} does not. The
      // insert precedes the last test so that it also runs after a repeat was found.
      case json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string() &&
            !open_objects.back().insert(parsed.get_ref<const std::string&>()).second &&
            duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    // Returning false would drop the element from the result.
    return true;
  };
  try {
    json value = duplicates == DuplicateKeys::kReject
                     ? json::parse(body.begin(), body.end(), on_event)
                     : json::parse(body.begin(), body.end());
    // Looked at after parsing, so a syntax error takes precedence over a repeated key.
    if (!duplicate.empty()) {
      return util::make_error("duplicate key `" + clip_remote_text(duplicate, 40) +
                              "` in a JSON object");
    }
    return value;
  } catch (const json::exception& error) {
    return util::make_error(clip_remote_text(error.what()));
  }
}

}  // namespace net
