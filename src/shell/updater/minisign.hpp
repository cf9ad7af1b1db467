#pragma once
// Verification of minisign signatures (Ed25519 through libsodium): the public key as the update
// configuration carries it, and the signature file that a release manifest carries for a package.
// Both the legacy form ("Ed": the signature covers the file) and the pre-hashed form ("ED": it
// covers the file's BLAKE2b-512 digest) are accepted. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace shell::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the text of a minisign public-key file ("untrusted comment: ..." line, then the Base64 key
// line), or the Base64 encoding of that whole text, which is how the configuration holds it. Fails
// on anything else, on a key that is not an Ed25519 key or on a key line of the wrong length.
util::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

struct VerifiedSignature {
  std::string trusted_comment;  // the text after "trusted comment: ", now authenticated
};

// Verifies `signature` (the text of a minisign signature file, or its Base64 encoding as release
// manifests carry it) over `message`: the key id must be `key`'s, the signature must verify, and
// the global signature must verify over the signature and the trusted comment. When
// `expected_file_name` is given and the trusted comment carries a "file:" field, that field must
// name the same file. Every failure is an error text; success means the message is authentic.
util::Result<VerifiedSignature> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                std::string_view message,
                                                std::optional<std::string_view> expected_file_name = std::nullopt);

}  // namespace shell::updater
