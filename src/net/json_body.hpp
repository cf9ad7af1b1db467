#pragma once
// Decoding a response body as JSON. Pure and thread-safe.

#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace net {

enum class DuplicateKeys {
  kLastWins,  // a key named twice in one object keeps its last value
  kReject,    // a key named twice in any object makes the body unreadable
};

// The body as one JSON value; trailing text other than white space and invalid UTF-8 make it
// unreadable. The error text is the decoder's description, with any excerpt of the body in it
// passed through `clip_remote_text`, so it is safe to put into a message.
util::Result<nlohmann::json> parse_json_body(std::string_view body,
                                             DuplicateKeys duplicates = DuplicateKeys::kLastWins);

}  // namespace net
