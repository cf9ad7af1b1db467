#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <future>
#include <thread>

#include "commands/command_fixture.hpp"
#include "harness/event_hub.hpp"
#include "harness/harness_app_handle.hpp"
#include "harness/harness_server.hpp"
#include "harness/main_loop.hpp"
#include "harness/page_shim.hpp"

namespace harness {
namespace {

// The harness transport in-process: a main loop thread, the server on a free port, the real
// dispatch over a temporary database.
class TransportTest : public commands::testing::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    web_ = dir_ / "dist";
    std::filesystem::create_directories(web_ / "assets");
    // The header element comes before the head on purpose: a plain search for "<head" would stop
    // at it and put the tag in the wrong place.
    std::ofstream(web_ / "index.html") << "<!doctype html><html><header></header><head><title>t</title></head></html>";
    std::ofstream(web_ / "assets" / "app.js") << "console.log(1);";
    // Lies one level above the served directory, as the target for the paths that try to climb
    // out.
    std::ofstream(dir_ / "secret.txt") << "do not serve";

    app_ = std::make_shared<HarnessAppHandle>(dir_, "0.1.0", events_);
    app_->manage(state_);
    server_ = std::make_unique<HarnessServer>(main_, events_, app_, ServerOptions{web_, "0.1.0"});
    auto port = server_->bind(0);
    ASSERT_TRUE(port.ok()) << port.error();
    port_ = *port;
    main_thread_ = std::thread([this] { main_.run(); });
    http_thread_ = std::thread([this] { server_->listen(); });
  }

  // The server stops while the main loop still runs, so requests being finished do not face a loop
  // that has quit. Both threads must be joined before the fixture goes, since destroying a
  // joinable std::thread terminates the process.
  void TearDown() override {
    server_->stop();
    http_thread_.join();
    main_.quit();
    main_thread_.join();
    app_->manage(nullptr);
    CommandTest::TearDown();
  }

  httplib::Client client() { return httplib::Client("127.0.0.1", port_); }

  std::string invoke_over_http(const std::string& name, const std::string& body,
                               const char* type = "application/json") {
    auto response = client().Post(("/invoke/" + name).c_str(), body, type);
    EXPECT_TRUE(response) << name;
    if (!response) return {};
    EXPECT_EQ(response->status, 200);
    return response->body;
  }

  // The hub and the loop are declared before the app handle and the server that are given them.
  // Members are destroyed in reverse order, so the server goes first.
  EventHub events_;
  MainLoop main_;
  std::filesystem::path web_;
  std::shared_ptr<HarnessAppHandle> app_;
  std::unique_ptr<HarnessServer> server_;
  int port_ = 0;
  std::thread main_thread_;
  std::thread http_thread_;
};

TEST_F(TransportTest, InvokeAnswersTheEnvelope) {
  EXPECT_EQ(invoke_over_http("save_theme", R"({"theme":"dark"})"), R"({"ok":true,"value":null})");
  const std::string view = invoke_over_http("get_config", "{}");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(view.rfind(R"({"ok":true,"value":{"has_api_key":false,)", 0), 0u) << view;
  EXPECT_NE(view.find(R"("theme":"dark")"), std::string::npos) << view;
  // %20 decodes to a space that stays part of the name, hence the two spaces before "not found" in
  // the reply.
  EXPECT_EQ(invoke_over_http("get_config%20", "{}"),
            R"({"ok":false,"error":"Command get_config  not found"})");
  const std::string saved = invoke_over_http("save_api_key", R"({"apiKey":"a\"b"})");
  EXPECT_EQ(saved, invoke_over_http("get_config", "")) << "a saved key answers the settings view";
  EXPECT_EQ(invoke_over_http("get_drawings", "\x01", "application/octet-stream"),
            R"({"ok":false,"error":"command get_drawings expected a value for key symbol but the )"
            R"(IPC call used a bytes payload"})");
}

// The GET blocks for as long as the stream is open, so it needs its own thread; the promise
// carries the first frame back to the test.
TEST_F(TransportTest, EventsReachAnOpenStream) {
  std::promise<std::string> first_event;
  std::thread reader([&] {
    std::string buffer;
    bool delivered = false;
    client().Get("/events", [&](const char* data, std::size_t length) {
      buffer.append(data, length);
      const std::size_t at = buffer.find("data: ");
      // A frame may arrive split over several chunks, so the search runs over the whole buffer and
      // waits for the blank line that ends it. `delivered` guards the promise, because a second
      // set_value would throw.
      if (!delivered && at != std::string::npos && buffer.find("\n\n", at) != std::string::npos) {
        delivered = true;
        first_event.set_value(buffer.substr(at, buffer.find("\n\n", at) + 2 - at));
      }
      return true;  // keep reading until the server ends the stream
    });
  });
  // Emit only once the stream is subscribed.
  while (events_.subscriber_count() == 0) std::this_thread::yield();
  EXPECT_TRUE(app_->emit("live-bar-updated", R"({"thscode":"600519.SH","is_new_bar":false})"));
  // The payload keeps its keys in the order given to emit(), not sorted: thscode stays ahead of
  // is_new_bar.
  EXPECT_EQ(first_event.get_future().get(),
            "data: {\"event\":\"live-bar-updated\",\"payload\":{\"thscode\":\"600519.SH\","
            "\"is_new_bar\":false}}\n\n");
  events_.close();  // ends the stream, so the reader returns
  reader.join();
}

TEST_F(TransportTest, PagesGetTheShimAndFilesStayInsideTheWebDirectory) {
  auto index = client().Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body,
            "<!doctype html><html><header></header><head><script src=\"/__harness/shim.js\">"
            "</script><title>t</title></head></html>");
  EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");

  auto script = client().Get("/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "console.log(1);");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

  // Both climbing paths resolve to dir_/secret.txt, which SetUp really creates, so an absent file
  // cannot explain their 404. /missing.js covers the absent file.
  for (const char* outside : {"/../secret.txt", "/assets/../../secret.txt", "/missing.js"}) {
    auto response = client().Get(outside);
    ASSERT_TRUE(response) << outside;
    EXPECT_EQ(response->status, 404) << outside;
  }

  auto shim = client().Get(std::string(kShimPath).c_str());
  ASSERT_TRUE(shim);
  EXPECT_NE(shim->body.find("window.__TIVORO_SHELL__ = {"), std::string::npos);
  EXPECT_NE(shim->body.find("})(\"0.1.0\");"), std::string::npos);
}

TEST(PageShim, TagGoesFirstIntoTheHead) {
  // The tag lands ahead of the page's own script, so the shim's globals exist when that script
  // runs. Upper case and an attribute on the head tag must neither hide it nor be altered.
  EXPECT_EQ(inject_shim_tag("<HEAD lang=x><script></script></HEAD>"),
            "<HEAD lang=x><script src=\"/__harness/shim.js\"></script><script></script></HEAD>");
  EXPECT_EQ(inject_shim_tag("<p>no head</p>"), "<script src=\"/__harness/shim.js\"></script><p>no head</p>");
}

}  // namespace
}  // namespace harness
