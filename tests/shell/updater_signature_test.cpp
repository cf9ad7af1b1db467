// Signature and version rules that decide whether a package may replace the program.

#include <gtest/gtest.h>

#include "minisign_signer.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/version.hpp"

namespace shell::updater {
namespace {

using shell_test::MinisignSigner;

// Version parts compare as numbers: "0.10.0" is newer than "0.9.9", though text order would say
// the reverse, and beta.11 passes beta.2 the same way. A release outranks its own pre-releases,
// the word alpha outranks the numeric identifier 1, a leading "v" is accepted, and "+build.9" adds
// no precedence, so that row expects false.
TEST(UpdaterVersion, OrdersBySemanticPrecedence) {
  struct Row {
    const char* candidate;
    const char* current;
    bool newer;
  };
  const Row rows[] = {
      {"0.2.3", "0.2.2", true},        {"0.2.2", "0.2.2", false},      {"0.2.1", "0.2.2", false},
      {"v0.3.0", "0.2.2", true},       {"0.10.0", "0.9.9", true},      {"1.0.0", "0.99.99", true},
      {"0.2.2", "0.2.2-beta.1", true}, {"0.2.2-beta.1", "0.2.2", false}, {"0.2.2-beta.11", "0.2.2-beta.2", true},
      {"0.2.2-rc.1", "0.2.2-beta.9", true}, {"0.2.2-alpha", "0.2.2-1", true}, {"0.2.2+build.9", "0.2.2", false},
  };
  for (const Row& r : rows) {
    auto a = parse_version(r.candidate);
    auto b = parse_version(r.current);
    // Both results are dereferenced on the next line, so a parse failure has to stop the test
    // here.
    ASSERT_TRUE(a && b) << r.candidate << " / " << r.current;
    EXPECT_EQ(is_strictly_newer(*a, *b), r.newer) << r.candidate << " vs " << r.current;
  }
}

TEST(UpdaterVersion, RefusesTextsThatAreNoVersion) {
  // Besides missing or surplus parts, the list holds a leading zero, empty pre-release identifiers
  // and a leading space, which must be refused and not trimmed.
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1.2.3-a..b", "1.2.3.4", " 1.2.3", "latest"}) {
    EXPECT_FALSE(parse_version(bad).ok()) << '"' << bad << '"';
  }
}

TEST(Minisign, AcceptsBothSignatureFormsFromTheConfiguredKey) {
  MinisignSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_config());
  ASSERT_TRUE(key) << key.error();
  std::string package = "new program bytes\n";
  for (bool prehashed : {true, false}) {
    MinisignSigner::Options opt;
    opt.prehashed = prehashed;
    // The last argument is the file name that the trusted comment has to carry; the call on the
    // raw file text below leaves it out.
    auto ok = verify_minisign(*key, signer.sign(package, opt), package, std::string_view("tivoro-desktop"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->trusted_comment, opt.trusted_comment);
    // The signature file text itself (not Base64) verifies as well.
    EXPECT_TRUE(verify_minisign(*key, signer.sign_file(package, opt), package));
  }
  // The plain public-key file form is read too.
  EXPECT_TRUE(parse_minisign_public_key(signer.public_key_file()));
}

TEST(Minisign, RefusesEveryTamperedPiece) {
  MinisignSigner signer;
  MinisignSigner stranger;
  auto key = parse_minisign_public_key(signer.public_key_config()).value();
  std::string package = "new program bytes\n";
  std::string good_file = signer.sign_file(package, {});

  // Swap the trusted comment while keeping both signatures: the global signature must fail.
  std::string forged_comment = good_file;
  // The 19 in the replace call is the length of "file:tivoro-desktop". The default trusted comment
  // must contain that text, because a failed search would make replace throw.
  auto pos = forged_comment.find("file:tivoro-desktop");
  forged_comment.replace(pos, 19, "file:other-program");

  MinisignSigner::Options other_file;
  // This comment is properly signed with the accepted key, so only the comparison with the
  // expected file name can refuse it.
  other_file.trusted_comment = "timestamp:1\tfile:other-program";

  struct Row {
    std::string name;
    std::string signature;
    std::string message;
  };
  const Row rows[] = {
      {"changed package", shell_test::base64(good_file), package + "x"},
      {"another key", stranger.sign(package), package},
      {"forged trusted comment", shell_test::base64(forged_comment), package},
      {"signed for another file", signer.sign(package, other_file), package},
      {"not base64", "%%%%", package},
      {"truncated file", shell_test::base64(good_file.substr(0, good_file.find("trusted"))), package},
  };
  for (const Row& r : rows) {
    EXPECT_FALSE(verify_minisign(key, r.signature, r.message, std::string_view("tivoro-desktop")).ok()) << r.name;
  }
}

TEST(Minisign, RefusesMalformedPublicKeys) {
  MinisignSigner signer;
  std::string file = signer.public_key_file();
  std::string wrong_alg = file;
  wrong_alg[file.find('\n') + 1] = 'X';  // first Base64 character of the key line
  // The third entry is the comment line without its key line. The fourth is still decodable Base64
  // of the same length, so its refusal has to come from the decoded bytes.
  for (const std::string& bad : {std::string(""), std::string("Zm9v"), file.substr(0, file.find('\n')), wrong_alg}) {
    EXPECT_FALSE(parse_minisign_public_key(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace shell::updater
