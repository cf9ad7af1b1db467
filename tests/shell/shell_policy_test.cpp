// The pure rules of the shell: asset lookup with its fallbacks, content types, the security
// policies served with each asset, what counts as our own page, the compiled-in configuration
// and its permission grant.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_config.hpp"
#include "shell/asset_table.hpp"
#include "shell/page_policy.hpp"

namespace shell {
namespace {

std::string compress(const std::string& raw) {
  // The size goes in as the room available and comes back as the compressed length, which the
  // resize below relies on.
  size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                        reinterpret_cast<const uint8_t*>(raw.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Owns the paths and packed bytes that its entries point into. It must stay alive and in place
// while a table made from it is in use, since the entries of a copy would still point at the
// strings of the original.
class Table {
 public:
  explicit Table(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {
    for (auto& [path, raw] : files_) packed_.push_back(compress(raw));
    // Pointers are taken in a second loop, once packing is done. Growing packed_ can move its
    // strings, which would leave earlier entries pointing at freed or moved bytes.
    for (size_t i = 0; i < files_.size(); ++i) {
      entries_.push_back({files_[i].first.c_str(), packed_[i].data(), packed_[i].size(), files_[i].second.size()});
    }
  }
  AssetTable table() const { return AssetTable(entries_); }

 private:
  std::vector<std::pair<std::string, std::string>> files_;
  std::vector<std::string> packed_;
  std::vector<AssetEntry> entries_;
};

TEST(AssetTable, ResolvesWithTheFallbackOrder) {
  // Both /docs.html and /docs/index.html are present, so the request for /docs shows which one
  // wins.
  Table t({{"/assets/index-bKZrAZi8.js", "bundle"},
           {"/docs.html", "docs page"},
           {"/docs/index.html", "docs folder"},
           {"/guide/index.html", "guide folder"},
           {"/index.html", "<!doctype html>page"},
           {"/logo.svg", "<svg/>"}});
  AssetTable table = t.table();
  struct Row {
    const char* request;
    const char* served;
  };
  // The path is tried as it stands, then with ".html", then with "/index.html", and last the root
  // page is served. So /guide finds its folder page on the third try, while a missing script or a
  // deep link ends at the root page.
  const Row rows[] = {
      {"/index.html", "/index.html"},
      {"/assets/index-bKZrAZi8.js", "/assets/index-bKZrAZi8.js"},
      {"/docs", "/docs.html"},          // ".html" comes before "/index.html"
      {"/guide", "/guide/index.html"},
      {"/", "/index.html"},
      {"/assets/missing-1234.js", "/index.html"},
      {"/settings/deep/link", "/index.html"},
      {"/LOGO.SVG", "/index.html"},     // exact, case-sensitive lookup
  };
  for (const Row& r : rows) {
    const AssetEntry* e = table.resolve(r.request);
    // A null entry must stop the test here, because the next line reads its path.
    ASSERT_NE(e, nullptr) << r.request;
    EXPECT_STREQ(e->path, r.served) << r.request;
  }
  auto content = AssetTable::decompress(*table.resolve("/index.html"));
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "<!doctype html>page");
}

TEST(AssetTable, ReportsCorruptEntriesAndMissingIndex) {
  // Ten bytes of plain text that claim to unpack to 50. Decompressing must answer with an error
  // rather than with partial content.
  AssetEntry broken{"/index.html", "not brotli", 10, 50};
  EXPECT_FALSE(AssetTable::decompress(broken).ok());
  Table t(std::vector<std::pair<std::string, std::string>>{{"/logo.svg", "<svg/>"}});
  // Without /index.html in the table the last fallback has no target either, so the result is null
  // and callers must check for it.
  EXPECT_EQ(t.table().resolve("/nothing"), nullptr);
}

TEST(AssetTable, ContentTypesByExtension) {
  struct Row {
    const char* path;
    const char* type;
  };
  // The extension is looked for in the last path segment: in "/assets.d/file" the dot belongs to
  // the folder, so the type is the same default as for a name without a dot.
  const Row rows[] = {{"/index.html", "text/html"},          {"/assets/index-1.js", "text/javascript"},
                      {"/assets/w.mjs", "text/javascript"},    {"/assets/index-1.css", "text/css"},
                      {"/logo.svg", "image/svg+xml"},          {"/assets/font-1.woff2", "font/woff2"},
                      {"/assets/x.wasm", "application/wasm"},  {"/assets/data", "application/octet-stream"},
                      {"/assets.d/file", "application/octet-stream"}};
  for (const Row& r : rows) EXPECT_EQ(content_type_for(r.path), r.type) << r.path;
}

TEST(PagePolicy, EvaluationOnlyInTheScriptWorker) {
  std::string page(content_security_policy_for("/index.html"));
  std::string worker(content_security_policy_for("/assets/pine.worker-Cq3x9.js"));
  std::string bundle(content_security_policy_for("/assets/index-bKZrAZi8.js"));
  // The semicolon right after 'self' is part of the match, so a further script source added to the
  // directive would fail here.
  EXPECT_NE(page.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(page.find("unsafe-eval"), std::string::npos);
  // Inline code is allowed for styles only.
  EXPECT_NE(page.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  // The first and last occurrence are the same, so the one found in style-src above is the only
  // one in the policy.
  EXPECT_EQ(page.find("'unsafe-inline'"), page.rfind("'unsafe-inline'"));
  EXPECT_NE(page.find("frame-src 'none'"), std::string::npos);
  // A worker loaded from its own URL runs under the policy sent with its script, so evaluation can
  // be allowed there without allowing it in the page.
  EXPECT_NE(worker.find("'unsafe-eval'"), std::string::npos);
  EXPECT_EQ(bundle.find("unsafe-eval"), std::string::npos);
  EXPECT_FALSE(bundle.empty()) << "scripts started as workers must stay bound";
  // Near misses: the right name with another extension, a name that merely contains the worker's
  // name, and an asset that is no script.
  for (const char* other : {"/assets/pine.worker-1.css", "/assets/mypine.worker-1.js", "/logo.svg"}) {
    EXPECT_EQ(std::string(content_security_policy_for(other)).find("unsafe-eval"), std::string::npos) << other;
  }
  EXPECT_TRUE(content_security_policy_for("/logo.svg").empty());
}

TEST(PagePolicy, OnlyOurOriginIsOwnPage) {
  for (const char* own : {"tivoro://localhost/index.html", "tivoro://localhost/", "tivoro://localhost/index.html?detachedTabKey=x"}) {
    EXPECT_TRUE(is_own_page(own)) << own;
  }
  for (const char* foreign :
       {"tivoro://localhost", "tivoro://localhost.evil/index.html", "tivoro://other/index.html",
        "https://localhost/index.html", "file:///etc/passwd", "about:blank", "http://127.0.0.1:1420/", ""}) {
    EXPECT_FALSE(is_own_page(foreign)) << foreign;
  }
  // A path with or without its leading slash gives exactly one slash after the host, and the query
  // is kept.
  EXPECT_EQ(app_url("index.html?detachedTabKey=k"), "tivoro://localhost/index.html?detachedTabKey=k");
  EXPECT_EQ(app_url("/index.html"), "tivoro://localhost/index.html");
}

TEST(AppConfig, CompiledInConfiguration) {
  auto config = embedded_app_config();
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->identifier, "cn.tivoro.desktop");
  EXPECT_EQ(config->product_name, "Solvane");
  EXPECT_EQ(config->version, "0.2.2");
  EXPECT_EQ(config->package_name, "tivoro-desktop");
  EXPECT_EQ(config->main_window.label, "main");
  EXPECT_EQ(config->main_window.url, "index.html");
  EXPECT_EQ(config->main_window.title, "Solvane · 行情分析终端");
  EXPECT_EQ(config->main_window.width, 1440);
  EXPECT_EQ(config->main_window.height, 900);
  EXPECT_EQ(config->main_window.min_width, 1024);
  EXPECT_EQ(config->main_window.min_height, 640);
  ASSERT_EQ(config->updater.endpoints.size(), 2u);
  for (const auto& e : config->updater.endpoints) {
    EXPECT_EQ(e.rfind("https://", 0), 0u) << e;
    // "/latest.json" has 12 characters, so this compares the end of the address.
    EXPECT_EQ(e.substr(e.size() - 12), "/latest.json") << e;
  }
  EXPECT_EQ(config->updater.public_key.size(), 152u);
}

TEST(AppConfig, PermissionGrantCoversEveryWindowOfOurPages) {
  auto config = embedded_app_config().value();
  const Capability& cap = config.capability;
  // The second label has the form given to detached windows, which carries a number chosen at run
  // time, so the grant cannot list such windows one by one.
  for (const char* label : {"main", "tab-win-1700000000000"}) {
    for (const char* p : {"core:app:allow-version", "core:window:allow-is-fullscreen", "core:window:allow-close",
                          "core:window:allow-start-dragging", "core:window:allow-toggle-maximize",
                          "updater:allow-check", "updater:allow-download-and-install", "process:allow-restart"}) {
      EXPECT_TRUE(permits(cap, label, p)) << label << " " << p;
    }
    // A permission outside the grant is refused, which shows that the checks above do not pass for
    // just anything.
    EXPECT_FALSE(permits(cap, label, "fs:allow-read")) << label;
  }
  // Each copy changes one field of a working grant. The permission is still listed, yet a window
  // that is not named, or a grant that is not local, is enough to refuse it.
  Capability main_only = cap;
  main_only.windows = {"main"};
  EXPECT_FALSE(permits(main_only, "tab-win-1", "core:window:allow-close"));
  Capability remote_only = cap;
  remote_only.local = false;
  EXPECT_FALSE(permits(remote_only, "main", "core:app:allow-version"));
}

TEST(AppConfig, RefusesIncompleteConfiguration) {
  // This grant text stays the same for each row, so the rows differ in the application text alone.
  const char* cap = R"({"windows":["*"],"permissions":[]})";
  // After the text that is no JSON, each row spoils one thing: an empty window list, a width given
  // as the string "1440", and a missing updater section.
  const char* bad[] = {
      "not json",
      R"({"productName":"S","version":"1.0.0","identifier":"x","app":{"windows":[]},"plugins":{"updater":{"endpoints":["e"],"pubkey":"k"}}})",
      R"({"productName":"S","version":"1.0.0","identifier":"x","app":{"windows":[{"label":"main","url":"index.html","title":"t","width":"1440","height":900,"minWidth":1,"minHeight":1}]},"plugins":{"updater":{"endpoints":["e"],"pubkey":"k"}}})",
      R"({"productName":"S","version":"1.0.0","identifier":"x","app":{"windows":[{"label":"main","url":"index.html","title":"t","width":1440,"height":900,"minWidth":1,"minHeight":1}]},"plugins":{}})",
  };
  for (const char* app : bad) EXPECT_FALSE(parse_app_config(app, cap).ok()) << app;
}

}  // namespace
}  // namespace shell
