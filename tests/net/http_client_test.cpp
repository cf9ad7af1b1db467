/*
 * Drives net::HttpClient with GET requests, mostly against a FakeService whose routes are set
 * before the client is called. Outcomes come in layers: a failed result when the request is
 * refused or no response head arrives, a response carrying its status once the head is in, and
 * body_error inside that response when the body breaks off later. Tests therefore check ok()
 * before touching the response, and read the service's recorded requests when they care about what
 * was sent.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/fake_service.hpp"

namespace {

using fakes::FakeService;
using fakes::Reply;

net::HttpClient make_client(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  net::HttpOptions options;
  options.user_agent = "tivoro-test/1.0";
  options.request_timeout = timeout;
  options.connect_timeout = std::chrono::milliseconds(2000);
  return net::HttpClient(options);
}

TEST(HttpClient, SendsUserAgentHeadersAndEncodedQueryInOrder) {
  FakeService service;
  service.route("/v1/klines", Reply::json(R"({"ok":true})"));
  const auto client = make_client();
  const auto response =
      client.get(service.base_url() + "/v1/klines",
                 {{"symbols", "600519.SH,000001.SZ"}, {"q", "茅台 a&b"}, {"adjust", "forward"}},
                 {{"Referer", "https://example.test/"}, {"X-api-key", "k-123"}});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"ok":true})");
  EXPECT_FALSE(response->body_error.has_value());

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/v1/klines");
  // Pairs keep the caller's order; sorting would put adjust first. The space in q becomes + and
  // its & becomes %26, since a bare one would start a new pair.
  EXPECT_EQ(requests[0].query,
            "symbols=600519.SH%2C000001.SZ&q=%E8%8C%85%E5%8F%B0+a%26b&adjust=forward");
  EXPECT_EQ(requests[0].header("User-Agent"), "tivoro-test/1.0");
  EXPECT_EQ(requests[0].header("Referer"), "https://example.test/");
  EXPECT_EQ(requests[0].header("x-api-key"), "k-123");
}

TEST(HttpClient, ErrorStatusesAreResponsesNotFailures) {
  FakeService service;
  service.route("/boom", Reply::status_only(503, "busy"));
  const auto response = make_client().get(service.base_url() + "/boom");
  // ok() says only that a response arrived. A caller that wants to know whether the server
  // accepted the request has to look at status or is_success() too.
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status, 503);
  EXPECT_FALSE(response->is_success());
  EXPECT_EQ(response->body, "busy");
}

TEST(HttpClient, RefusesControlCharactersInHeadersAndUrlWithoutSending) {
  FakeService service;
  service.route("/p", Reply::json("{}"));
  const auto client = make_client();
  // Sent as it stands, the CR LF would end the header line and make X-Injected a header of its
  // own.
  const std::string secret = "sec\r\nX-Injected: 1";
  const auto bad_header = client.get(service.base_url() + "/p", {}, {{"X-api-key", secret}});
  ASSERT_FALSE(bad_header.ok());
  EXPECT_EQ(bad_header.error().find("sec"), std::string::npos) << "value must not be echoed";
  EXPECT_NE(bad_header.error().find("X-api-key"), std::string::npos);

  const auto tab_header = client.get(service.base_url() + "/p", {}, {{"X-api-key", "a\tb"}});
  EXPECT_FALSE(tab_header.ok());
  const auto bad_name = client.get(service.base_url() + "/p", {}, {{"Bad Name", "v"}});
  EXPECT_FALSE(bad_name.ok());
  const auto bad_url = client.get(service.base_url() + "/p q");
  EXPECT_FALSE(bad_url.ok());
  const auto injected_url = client.get(service.base_url() + "/p\r\nHost: evil");
  EXPECT_FALSE(injected_url.ok());
  // The route for /p would have answered, so a count of zero shows that all five requests were
  // stopped before sending.
  EXPECT_EQ(service.request_count(), 0u);
}

TEST(HttpClient, TransportFailuresAreErrors) {
  const auto refused = make_client().get(fakes::closed_port_url() + "/x");
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());

  const auto bad_scheme = make_client().get("file:///etc/passwd");
  EXPECT_FALSE(bad_scheme.ok());
}

TEST(HttpClient, TimeOutBeforeTheHeadIsAnErrorNamingTheTimeOut) {
  FakeService service;
  Reply slow = Reply::json("{}");
  // The reply comes 3000 ms late against a 200 ms limit, so a client that ignored its limit would
  // get a good response and fail the test.
  slow.delay = std::chrono::milliseconds(3000);
  service.route("/slow", slow);
  const auto response = make_client(std::chrono::milliseconds(200)).get(service.base_url() + "/slow");
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().find("timed out"), std::string::npos) << response.error();
}

TEST(HttpClient, BrokenBodiesArriveAsBodyErrorsAfterTheHead) {
  FakeService service;
  Reply half = Reply::json(std::string(4000, 'x'));
  half.half_body = true;
  service.route("/half", half);
  Reply stalled = Reply::json(std::string(4000, 'y'));
  stalled.half_body = true;
  stalled.stall_after_half = std::chrono::milliseconds(3000);
  service.route("/stall", stalled);
  service.route("/big", Reply::json(std::string(10000, 'z')));

  const auto cut = make_client().get(service.base_url() + "/half");
  ASSERT_TRUE(cut.ok()) << cut.error();
  EXPECT_EQ(cut->status, 200);
  EXPECT_TRUE(cut->body_error.has_value());

  // The head is already in when the 300 ms run out, so the kind of time-out that fails the whole
  // request in the previous test ends up in body_error here.
  const auto stall = make_client(std::chrono::milliseconds(300)).get(service.base_url() + "/stall");
  ASSERT_TRUE(stall.ok()) << stall.error();
  ASSERT_TRUE(stall->body_error.has_value());
  EXPECT_NE(stall->body_error->find("timed out"), std::string::npos) << *stall->body_error;

  net::HttpOptions small;
  small.max_body_bytes = 1000;
  // The body is ten times the limit. The error text names the limit of 1000, and the part kept may
  // be shorter than it but not longer.
  const auto big = net::HttpClient(small).get(service.base_url() + "/big");
  ASSERT_TRUE(big.ok()) << big.error();
  ASSERT_TRUE(big->body_error.has_value());
  EXPECT_NE(big->body_error->find("1000"), std::string::npos);
  EXPECT_LE(big->body.size(), 1000u);
}

TEST(HttpClient, OneClientServesManyThreadsAtOnce) {
  FakeService service;
  service.route("/n", fakes::Handler([](const fakes::RecordedRequest& request) {
                  return Reply::json(request.query);
                }));
  const auto client = make_client();
  std::atomic<int> correct{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Values never repeat: i stays below 100, so thread 3 at step 4 sends 304 and no other
        // thread can. The route echoes the query, so an answer meant for another thread would not
        // match, and all 8 * 10 must match to reach 80.
        const std::string value = std::to_string(t * 100 + i);
        const auto response = client.get(service.base_url() + "/n", {{"v", value}});
        if (response.ok() && response->body == "v=" + value) ++correct;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(correct.load(), 80);
}

}  // namespace
