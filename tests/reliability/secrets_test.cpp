// Secrets stay secret when things fail: with a data key and a webhook URL stored, every quote
// service answers errors that echo back what it was sent (the key header, the webhook token in the
// URL, the request body), as a hostile or careless service may. Connection tests, polls, data
// requests and the alert's webhook push all fail, and neither the key nor the webhook URL appears
// in the harness's standard error, in any answer of those calls, or in the provider health list.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_service.hpp"
#include "reliability/harness_process.hpp"

#ifdef TIVORO_HARNESS_EXE

namespace {

using nlohmann::json;

constexpr const char* kKey = "fy-SECRETKEY-5c1d9e0a7b";
constexpr const char* kToken = "SECRETTOKEN-84f2a61c";

// Answers every request with an error that quotes the request back, except the Tencent quote list,
// which answers one real-time quote so that a poll fires the stored alert.
class EchoingService {
 public:
  EchoingService() {
    const auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      // The target and body first, then the headers, those that look like credentials first, so
      // that even a reader who keeps only the head of an error body gets the secrets back.
      std::string seen = req.method + " " + req.target + "\n" + req.body + "\n";
      std::string other_headers;
      for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool credential = lower.find("key") != std::string::npos || lower.find("auth") != std::string::npos ||
                                lower.find("token") != std::string::npos;
        (credential ? seen : other_headers) += name + ": " + value + "\n";
      }
      seen += other_headers;
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(seen);
      }
      if (req.method == "GET" && req.path.rfind("/q=", 0) == 0) {
        res.set_content("v_sh600519=\"1~贵州茅台~600519~1700.50~1690.00~1695.00~~~~~~~~~~~~~~~~~~~~~~~~~"
                        "20240510150003~10.50~0.62~1710.00~1688.00~~1234~56.7~~~~~~~~~~~~\";\n",
                        "text/plain");
        return;
      }
      res.status = req.path.rfind("/api/", 0) == 0 ? 401 : 500;
      res.set_content(R"({"code":401,"message":"rejected request: )" + json(seen).dump() + "\"}", "application/json");
    };
    server_.Get(".*", echo);
    server_.Post(".*", echo);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~EchoingService() {
    server_.stop();
    thread_.join();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count_containing(const std::string& part) const {
    std::size_t n = 0;
    for (const auto& s : seen()) n += s.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

class Secrets : public ::testing::Test {};

TEST_F(Secrets, FailingCallsLeaveNeitherTheKeyNorTheWebhookUrlInAnyTextTheUserSees) {
  EchoingService service;
  const auto dir = reliability::make_temp_dir("tivoro-secrets");
  ASSERT_FALSE(dir.empty());
  const auto stderr_file = dir / "stderr.txt";
  reliability::HarnessProcess harness(dir, stderr_file, service.base_url());
  ASSERT_FALSE(harness.base_url().empty()) << reliability::read_file(stderr_file);

  const std::string webhook = service.base_url() + "/robot/send?access_token=" + kToken;
  // A webhook on a port that refuses connections, so the push fails inside the HTTP library.
  const std::string refused_webhook = fakes::closed_port_url() + "/robot/send?access_token=" + kToken;
  ASSERT_TRUE(harness.invoke("save_api_key", json{{"apiKey", kKey}}.dump()).ok);
  ASSERT_TRUE(harness.invoke("save_alert_webhook", json{{"webhookUrl", webhook}}.dump()).ok);
  ASSERT_TRUE(harness
                  .invoke("upsert_alert", json{{"alert", {{"id", "s1"}, {"symbol", "600519.SH"}, {"name", "茅台"},
                                                         {"condition", "price_above"}, {"threshold", 1},
                                                         {"note", ""}, {"enabled", true}, {"created_at", 1}}}}
                                              .dump())
                  .ok);

  // The calls that fail, and every text they answer.
  const std::vector<std::pair<std::string, std::string>> calls{
      {"test_fuyao_connection", "{}"},
      {"test_tickflow_connection", "{}"},
      {"test_alert_webhook", "{}"},
      {"test_alert_webhook", json{{"webhookUrl", refused_webhook}}.dump()},
      {"test_tencent_connection", "{}"},
      {"test_crypto_connection", "{}"},
      {"test_sina_global_connection", "{}"},
      {"poll_snapshots_now", R"({"extraCodes":["600519.SH","AAPL.US"]})"},
      {"get_snapshots", R"({"thscodes":["600519.SH","000001.SZ"]})"},
      {"get_candles", R"({"thscode":"600519.SH","timeframe":"1d","adjust":"forward","forceRefresh":true})"},
      {"get_candles", R"({"thscode":"000001.SZ","timeframe":"5m","adjust":"none"})"},
      {"search_tickers", R"({"query":"茅台"})"},
      {"get_chart_events", R"({"thscode":"600519.SH"})"},
      {"get_fundamental_overview", R"({"thscode":"600519.SH"})"},
  };
  std::vector<std::string> answered;
  for (const auto& [command, body] : calls) {
    const auto answer = harness.invoke(command, body);
    answered.push_back(command + " -> " + (answer.ok ? answer.value.dump() : answer.error));
  }

  // The poll fired the alert: its webhook push (after the connection test's) reaches the service.
  const std::string robot = "POST /robot/send";
  for (int i = 0; i < 600 && service.count_containing(robot) < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(service.count_containing(robot), 2u) << "the alert's webhook push never arrived";
  const auto health = harness.invoke("get_provider_health");
  ASSERT_TRUE(health.ok) << health.error;
  answered.push_back("health -> " + health.value.dump());
  EXPECT_TRUE(harness.stop());
  const std::string stderr_text = reliability::read_file(stderr_file);

  // The secrets did travel to the service (so the echoes carried them back)...
  EXPECT_GT(service.count_containing(kKey), 0u);
  EXPECT_GT(service.count_containing(kToken), 0u);
  // ...and came back to the user nowhere.
  for (const std::string& secret : {std::string(kKey), std::string(kToken), webhook}) {
    for (const auto& text : answered) EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(stderr_text.find(secret), std::string::npos) << stderr_text;
  }
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

}  // namespace

#endif  // TIVORO_HARNESS_EXE
