/*
 * Checks the functions that build the settings answer, without a database. Since
 * load_settings_view takes its reader as a callback, each test can supply stored texts, missing
 * rows or errors from a lambda. The view it returns holds the derived values, and
 * settings_view_json turns them into the answered text. The other tests cover the key preview,
 * control characters, the tool list and the policy.
 */
#include "commands/settings_view.hpp"

#include <gtest/gtest.h>

#include <map>

namespace commands {
namespace {

TEST(ApiKeyPreview, ShowsAtMostTheLastFourAndOnlyWithEightHidden) {
  // The mask has the same eight dots for one hidden character as for fifteen, so the preview does
  // not give away the length of the key.
  const std::string mask = "••••••••";
  struct Row {
    std::string key;
    std::string expected;
  };
  // The last row has 10 characters in 30 bytes. Counted in bytes it would show its last four;
  // counted in characters that would leave only six hidden, so just the mask is shown.
  const Row rows[] = {
      {"", ""},
      {"a", mask},
      {"abcdefgh", mask},
      {"abcdefghi", mask},
      {"abcdefghijk", mask},            // 11 characters: showing four would leave seven hidden
      {"abcdefghijkl", mask + "ijkl"},  // 12: eight hidden, the last four shown
      {"sk-0123456789abcdef", mask + "cdef"},
      {"密钥密钥密钥密钥一二三四", mask + "一二三四"},  // counted in characters, not bytes
      {"密钥密钥密钥一二三四", mask},
  };
  for (const Row& row : rows) EXPECT_EQ(build_api_key_preview(row.key), row.expected) << row.key;
}

TEST(ApiKeyPreview, ControlCharactersAreDetected) {
  // In UTF-8 these two Chinese characters contain the bytes 0x86 and 0x92, which would look like
  // controls if each byte were tested alone.
  EXPECT_FALSE(has_control_character("sk-abc 密钥"));
  // The last text needs its length of 3, as a plain literal would end at the NUL. The bytes c2 85
  // are U+0085 in UTF-8.
  for (std::string key : {std::string("a\nb"), std::string("a\tb"), std::string("a\x7f"),
                          std::string("a\xc2\x85"), std::string("a\0b", 3)}) {
    EXPECT_TRUE(has_control_character(key)) << key;
  }
}

TEST(SettingsView, FreshDatabaseGivesTheDefaults) {
  // A good result around an empty optional means that the read worked and the key has no row.
  auto view = load_settings_view([](std::string_view) {
    return util::Result<std::optional<std::string>>(std::optional<std::string>());
  });
  ASSERT_TRUE(view.ok());
  EXPECT_EQ(settings_view_json(*view),
            R"({"has_api_key":false,"api_key_preview":"","theme":"light",)"
            R"("default_symbol":"300750.SZ","color_scheme":"intl",)"
            R"("favorite_tools":["rectangle","text_note","price_range","horizontal_line",)"
            R"("fib_retracement","trend_line"],"alert_webhook_url":"","data_source_policy":"auto"})");
}

TEST(SettingsView, StoredTextsAreDerived) {
  // The transparent comparison lets find take the string_view key without building a string.
  const std::map<std::string, std::string, std::less<>> stored = {
      {"fuyao_api_key", "  abcdefghijklmnop \u3000"},
      {"theme", "Dark"},
      {"default_symbol", "  "},
      {"color_scheme", "CN"},
      {"favorite_tools", R"(["ray","ray"])"},
      {"alert_webhook_url", " https://hook.example/x "},
      {"data_source_policy", " fuyao_first "},
  };
  auto view = load_settings_view([&](std::string_view key) {
    auto it = stored.find(key);
    return util::Result<std::optional<std::string>>(
        it == stored.end() ? std::optional<std::string>() : std::optional<std::string>(it->second));
  });
  ASSERT_TRUE(view.ok());
  EXPECT_TRUE(view->has_api_key);
  EXPECT_EQ(view->api_key_preview, "••••••••mnop");
  // Theme and symbol pass through as stored, even when odd or blank, while the key, webhook and
  // policy are trimmed.
  EXPECT_EQ(view->theme, "Dark");
  EXPECT_EQ(view->default_symbol, "  ");
  EXPECT_EQ(view->color_scheme, "intl");
  EXPECT_EQ(view->favorite_tools, (std::vector<std::string>{"ray", "ray"}));
  EXPECT_EQ(view->alert_webhook_url, "https://hook.example/x");
  EXPECT_EQ(view->data_source_policy, "fuyao_first");
}

TEST(SettingsView, FirstFailingReadIsTheAnswer) {
  std::vector<std::string> asked;
  auto view = load_settings_view([&](std::string_view key) -> util::Result<std::optional<std::string>> {
    asked.emplace_back(key);
    if (key == "color_scheme") return util::make_error("disk I/O error");
    if (key == "favorite_tools") return util::make_error("second failure");
    return std::optional<std::string>();
  });
  ASSERT_FALSE(view.ok());
  EXPECT_EQ(view.error(), "disk I/O error");
  // Reading stops at the first error, so favorite_tools, which would fail too, is never asked for.
  // The list also fixes the order of the reads.
  EXPECT_EQ(asked, (std::vector<std::string>{"fuyao_api_key", "theme", "default_symbol",
                                             "color_scheme"}));
}

TEST(FavoriteTools, MalformedOrEmptyStoredListsGiveTheDefaults) {
  const auto defaults = default_favorite_tools();
  // One wrong element, as in the list with a 1, discards the whole list, and valid JSON of another
  // type counts as malformed.
  for (const char* text : {"[]", "not json", R"({"a":1})", R"(["a",1])", R"("a")"}) {
    EXPECT_EQ(read_favorite_tools(std::string(text)), defaults) << text;
  }
  EXPECT_EQ(read_favorite_tools(std::nullopt), defaults);
  // Writing does not mirror reading: an empty list is written as [], which read_favorite_tools
  // turns into the defaults.
  EXPECT_EQ(favorite_tools_json({}), "[]");
  EXPECT_EQ(favorite_tools_json({"a\"b", "c"}), R"(["a\"b","c"])");
}

TEST(DataSourcePolicy, OnlyTrimmedFuyaoFirstCounts) {
  // Spaces and tabs around the text are forgiven, but a shortened name or other case falls back to
  // auto.
  EXPECT_EQ(normalize_data_source_policy(" fuyao_first\t"), "fuyao_first");
  EXPECT_EQ(normalize_data_source_policy("fuyao"), "auto");
  EXPECT_EQ(normalize_data_source_policy("FUYAO_FIRST"), "auto");
}

}  // namespace
}  // namespace commands
