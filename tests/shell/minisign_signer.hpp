/*
 * Makes an Ed25519 key pair and a random key id for each object and signs test messages with them,
 * so no key has to be stored. The same key id goes into the public key and into each signature,
 * which lets a verifier match the two. The file texts are built first, and the forms for the
 * configuration and the manifest wrap them in a second layer of base64. Signing changes nothing in
 * the object, so one signer can serve many messages.
 */
#pragma once
// A throwaway minisign key pair made in the test, writing public keys and signature files in the
// same formats as the minisign tool.

#include <sodium.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace shell_test {

inline std::string base64(const void* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the closing NUL: 3 bytes need 5, four characters and the NUL.
  // Cutting at strlen removes it.
  out.resize(std::strlen(out.c_str()));
  return out;
}
inline std::string base64(std::string_view s) { return base64(s.data(), s.size()); }

class MinisignSigner {
 public:
  MinisignSigner() {
    // A second signer in the same process gets 1, meaning already initialised, so only a negative
    // result is a failure.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk_.data(), sk_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The two-line public-key file.
  std::string public_key_file() const {
    // Two letters, 8 bytes of key id and 32 of key make 42 bytes, or 56 base64 characters.
    std::vector<unsigned char> blob{'E', 'd'};
    blob.insert(blob.end(), key_id_.begin(), key_id_.end());
    blob.insert(blob.end(), pk_.begin(), pk_.end());
    return "untrusted comment: minisign public key\n" + base64(blob.data(), blob.size()) + "\n";
  }
  // As the configuration carries it.
  std::string public_key_config() const { return base64(public_key_file()); }

  struct Options {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1700000000\tfile:tivoro-desktop\thashed";
  };

  // The signature file text over `message`.
  std::string sign_file(std::string_view message, const Options& opt) const {
    std::array<unsigned char, 64> sig{};
    // The prehashed form signs the 64-byte BLAKE2b digest, the other the message itself. The
    // letter D or d in the blob tells the verifier which one to check.
    if (opt.prehashed) {
      unsigned char digest[crypto_generichash_BYTES_MAX];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), nullptr, 0);
      crypto_sign_detached(sig.data(), nullptr, digest, sizeof digest, sk_.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                           message.size(), sk_.data());
    }
    std::vector<unsigned char> blob{'E', static_cast<unsigned char>(opt.prehashed ? 'D' : 'd')};
    blob.insert(blob.end(), key_id_.begin(), key_id_.end());
    blob.insert(blob.end(), sig.begin(), sig.end());
    // The second signature covers the first one followed by the trusted comment, so neither can be
    // exchanged without breaking it.
    std::vector<unsigned char> global_msg(sig.begin(), sig.end());
    global_msg.insert(global_msg.end(), opt.trusted_comment.begin(), opt.trusted_comment.end());
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_msg.data(), global_msg.size(), sk_.data());
    return "untrusted comment: signature from minisign secret key\n" + base64(blob.data(), blob.size()) +
           "\ntrusted comment: " + opt.trusted_comment + "\n" + base64(global.data(), global.size()) + "\n";
  }
  // As a release manifest carries it.
  std::string sign(std::string_view message, const Options& opt) const { return base64(sign_file(message, opt)); }
  std::string sign(std::string_view message) const { return sign(message, Options{}); }

 private:
  std::array<unsigned char, 32> pk_{};
  std::array<unsigned char, 64> sk_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace shell_test
