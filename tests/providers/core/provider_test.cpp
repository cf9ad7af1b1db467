/*
 * Tests the vocabulary shared by the providers: markets derived from a security code, and errors
 * derived from message text. A code's suffix selects the market, which in turn names a health
 * scope. Free-text failures are sorted into kinds, and the kind decides the display prefix and
 * whether the failure counts against a provider's health. A small adapter applies that sorting to
 * a failed result and leaves successes as they are.
 */
#include "providers/provider.hpp"

#include <gtest/gtest.h>

namespace {

using providers::provider::Market;
using providers::provider::ProviderError;
using Kind = ProviderError::Kind;

TEST(MarketTest, ClassifiesBySuffix) {
  struct Row {
    const char* code;
    Market::Value market;
    const char* scope;
  };
  // Codes are trimmed and matched without regard to case. The end of the code decides, so
  // "X.SH.CRYPTO" is crypto despite the inner ".SH". A bare number or an unlisted suffix such as
  // ".SS" falls into the unknown scope and is not guessed.
  const Row rows[] = {
      {"  600519.sh  ", Market::Cn, "cn"},   {"600519.SH", Market::Cn, "cn"},     {"300750.SZ", Market::Cn, "cn"},
      {"830799.BJ", Market::Cn, "cn"},       {"btcusdt.crypto", Market::Crypto, "crypto"},
      {"X.SH.CRYPTO", Market::Crypto, "crypto"}, {"EURUSD.FX", Market::Forex, "fx"},
      {"XAUUSD.METAL", Market::Metal, "metal"}, {"00700.HK", Market::Hk, "hk"},  {"AAPL.US", Market::Us, "us"},
      {"600519", Market::Other, "unknown"},  {"600519.SS", Market::Other, "unknown"}, {"", Market::Other, "unknown"},
  };
  for (const Row& row : rows) {
    const Market market = Market::from_thscode(row.code);
    EXPECT_EQ(market, row.market) << row.code;
    EXPECT_EQ(market.health_scope(), row.scope) << row.code;
  }
  EXPECT_TRUE(Market(Market::Us).is_stock());
  EXPECT_FALSE(Market(Market::Crypto).is_stock());
}

TEST(ProviderErrorTest, ClassifiesMessagesFirstGroupWins) {
  struct Row {
    const char* message;
    Kind kind;
  };
  // Matching looks for fragments inside the message, so "14049" is taken as not found because it
  // contains "404". Order matters too: "empty answer after timeout" fits two groups and the
  // not-found group is tried first. Text that fits no group, including an empty one, is an
  // upstream error.
  const Row rows[] = {
      {"Yahoo 返回 HTTP 404", Kind::NotFound},
      {"Request Timeout", Kind::Timeout},
      {"empty answer after timeout", Kind::NotFound},
      {"HTTP 429", Kind::RateLimited},
      {"请求过于频繁", Kind::RateLimited},
      {"腾讯日K不支持该标的: X", Kind::Unsupported},
      {"connection refused", Kind::Upstream},
      {"", Kind::Upstream},
      {"code 14049", Kind::NotFound},
      {"接口超时", Kind::Timeout},
      {"上游未返回有效数据", Kind::NotFound},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ProviderError::from_message(row.message).kind(), row.kind) << row.message;
  }
}

TEST(ProviderErrorTest, DisplayKeepsMessageCase) {
  // The message is matched without regard to case but shown as it was written.
  EXPECT_EQ(ProviderError::from_message("Timed Out").display(), "timeout: Timed Out");
  EXPECT_EQ(ProviderError(Kind::Unsupported, "x").display(), "not supported: x");
  EXPECT_EQ(ProviderError(Kind::NotFound, "x").display(), "not found: x");
  EXPECT_EQ(ProviderError(Kind::RateLimited, "x").display(), "rate limited: x");
  EXPECT_EQ(ProviderError(Kind::Upstream, "x").display(), "upstream error: x");
  EXPECT_TRUE(ProviderError(Kind::Timeout, "").counts_against_health());
  // A missing or unsupported symbol says nothing about whether the provider works, so these kinds
  // must not push it towards a cool-down.
  EXPECT_FALSE(ProviderError(Kind::NotFound, "").counts_against_health());
  EXPECT_FALSE(ProviderError(Kind::Unsupported, "").counts_against_health());
}

TEST(ProviderErrorTest, MapProviderErrorClassifiesFailuresOnly) {
  auto ok = providers::provider::map_provider_error(util::Result<int>(7));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), 7);
  auto failed = providers::provider::map_provider_error(util::Result<int>(util::make_error("HTTP 500")));
  ASSERT_FALSE(failed.ok());
  // "HTTP 500" fits none of the specific groups, so it ends up in the upstream fallback with its
  // text intact.
  EXPECT_EQ(failed.error().kind(), Kind::Upstream);
  EXPECT_EQ(failed.error().message(), "HTTP 500");
}

}  // namespace
