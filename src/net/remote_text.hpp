#pragma once
// Text that arrived from a remote service (a body, a message field) and is about to reach an
// error text, standard error, provider health or the page. Pure and thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace net {

// The longest remote excerpt, in characters, that enters a message.
inline constexpr std::size_t kRemoteExcerptChars = 200;

// `text` with every control character (C0, DEL and C1, line breaks and tabs included) removed,
// invalid UTF-8 bytes replaced by U+FFFD, and cut after `max_chars` characters, never inside a
// UTF-8 sequence. A cut text ends with "…".
std::string clip_remote_text(std::string_view text, std::size_t max_chars = kRemoteExcerptChars);

}  // namespace net
