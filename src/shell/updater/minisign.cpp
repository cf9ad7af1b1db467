/*
 * Decodes minisign keys and signatures and checks a message against them with libsodium. Both
 * parsers first bring the input to plain text, split it into lines and decode the Base64 lines
 * into fixed layouts whose lengths are checked before any offset is read. Verification then goes
 * in order: algorithm and key id, the signature over the message, the signature over the trusted
 * comment, and last the file name, which is read from the comment only once that is verified.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace shell::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Room for the largest result, trimmed afterwards: 56 characters give 45 bytes here, and a
  // 42-byte key line then shrinks it to 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n ", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

// Splits a text into its lines, dropping a final empty line and trailing carriage returns.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The text itself when it already is a minisign file, else its Base64 decoding.
std::optional<std::string> as_minisign_text(std::string_view text) {
  if (starts_with(text, kUntrusted)) return std::string(text);
  auto decoded = base64_decode(text);
  if (!decoded) return std::nullopt;
  std::string s(decoded->begin(), decoded->end());
  // Valid Base64 is not enough: the decoded text must start with the comment line as well.
  if (!starts_with(s, kUntrusted)) return std::nullopt;
  return s;
}

// Fields are separated by tabs and the first match wins: `timestamp:1<tab>file:app.bin` gives
// `app.bin`.
std::optional<std::string_view> file_field(std::string_view comment) {
  while (!comment.empty()) {
    auto tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    if (starts_with(field, "file:")) return field.substr(5);
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  return std::nullopt;
}

}  // namespace

util::Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  auto file = as_minisign_text(text);
  if (!file) return util::make_error("更新公钥格式无效");
  auto lines = split_lines(*file);
  if (lines.size() < 2) return util::make_error("更新公钥格式无效");
  auto blob = base64_decode(lines[1]);
  // 42 bytes are a 2-byte algorithm, an 8-byte key id and the 32-byte key, which sets the copy
  // offsets 2 and 10 below.
  if (!blob || blob->size() != 42) return util::make_error("更新公钥格式无效");
  if ((*blob)[0] != 'E' || (*blob)[1] != 'd') return util::make_error("更新公钥不是 Ed25519 公钥");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), blob->data() + 2, 8);
  std::memcpy(key.key.data(), blob->data() + 10, 32);
  return key;
}

util::Result<VerifiedSignature> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                std::string_view message,
                                                std::optional<std::string_view> expected_file_name) {
  if (!ensure_sodium()) return util::make_error("签名校验库初始化失败");
  auto file = as_minisign_text(signature);
  if (!file) return util::make_error("更新签名格式无效");
  auto lines = split_lines(*file);
  if (lines.size() < 4 || !starts_with(lines[2], kTrusted)) return util::make_error("更新签名格式无效");
  auto sig_blob = base64_decode(lines[1]);
  auto global_sig = base64_decode(lines[3]);
  // 74 bytes are the algorithm (2), the key id (8) and the signature (64). The global signature
  // stands alone with 64.
  if (!sig_blob || sig_blob->size() != 74 || !global_sig || global_sig->size() != 64) {
    return util::make_error("更新签名格式无效");
  }
  const std::uint8_t* alg = sig_blob->data();
  bool prehashed = alg[0] == 'E' && alg[1] == 'D';
  bool legacy = alg[0] == 'E' && alg[1] == 'd';
  if (!prehashed && !legacy) return util::make_error("更新签名算法不受支持");
  // Compared first so that a package signed with another key gets its own message instead of a
  // plain verification failure.
  if (std::memcmp(sig_blob->data() + 2, key.key_id.data(), 8) != 0) {
    return util::make_error("更新签名的密钥编号与配置的公钥不符");
  }
  const std::uint8_t* sig = sig_blob->data() + 10;
  const auto* msg = reinterpret_cast<const unsigned char*>(message.data());
  int rc;
  if (prehashed) {
    std::uint8_t digest[crypto_generichash_BYTES_MAX];
    // The pre-hashed form signs the 64-byte unkeyed digest, so digest length and missing key must
    // stay as they are for signatures to match.
    crypto_generichash(digest, sizeof digest, msg, message.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig, msg, message.size(), key.key.data());
  }
  if (rc != 0) return util::make_error("更新包签名校验失败");

  std::string_view comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // which ties the comment to this signature. A 20-byte comment makes 84 bytes.
  std::vector<std::uint8_t> signed_comment(sig, sig + 64);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global_sig->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return util::make_error("更新签名的可信注释校验失败");
  }
  if (expected_file_name) {
    // A comment without a file field passes. Only a field that names a different file is refused.
    if (auto named = file_field(comment); named && *named != *expected_file_name) {
      return util::make_error("更新签名的可信注释指向另一个文件: " + std::string(*named));
    }
  }
  // Copied, because the view points into the local `file` text that ends with this function.
  return VerifiedSignature{std::string(comment)};
}

}  // namespace shell::updater
