/*
 * Replaces the clients in the base fixture's state with ones that talk to a local server, so tests
 * can script replies and inspect requests without leaving the machine. Tests set routes on
 * service_ and store settings, then invoke commands. Handlers may move the shared fake clock to
 * give a probe a known latency. Anything a test needs to store must be stored before the settings
 * table is dropped.
 */
#pragma once
// A command state whose every data-service client points at one loopback fake service, for the
// commands that reach the network.

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include "commands/command_fixture.hpp"
#include "fakes/fake_service.hpp"
#include "models/json_forms.hpp"
#include "providers/crypto/crypto_client.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "runtime/testing/fake_clock.hpp"

namespace commands::testing {

class ServiceCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    // Goes first, because the lines below build on the base fixture's state and clock.
    CommandTest::SetUp();
    const std::string base = service_.base_url();
    const std::chrono::milliseconds timeout(3000);

    providers::fuyao::FuyaoOptions fuyao;
    fuyao.base_url = base;
    fuyao.request_timeout = timeout;
    fuyao.clock = clock_;
    // Built on the same clock as the client, so pauses and time readings agree.
    fuyao.sleeper = std::make_shared<runtime::testing::FakeSleeper>(clock_);
    state_->fuyao = std::make_shared<providers::fuyao::FuyaoClient>(fuyao);

    providers::tencent::TencentOptions tencent;
    // Three addresses share one server, so requests can be told apart by path alone.
    tencent.quote_base_url = tencent.kline_base_url = tencent.sina_base_url = base;
    tencent.request_timeout = timeout;
    tencent.clock = clock_;
    state_->tencent = std::make_shared<providers::tencent::TencentQuoteClient>(tencent);

    state_->crypto = std::make_shared<providers::crypto::CryptoClient>(
        providers::crypto::CryptoOptions{.binance_base = base, .okx_base = base, .request_timeout = timeout});

    providers::sina_global::SinaGlobalOptions sina;
    sina.realtime_base = sina.forex_kline_base = sina.futures_kline_base = base;
    sina.request_timeout = timeout;
    sina.clock = clock_;
    state_->sina_global = std::make_shared<providers::sina_global::SinaGlobalClient>(sina);

    providers::tickflow::TickFlowOptions tickflow;
    // The version is part of the base address here, so routes for this client start with /v1.
    tickflow.base_url = base + "/v1";
    tickflow.request_timeout = timeout;
    tickflow.clock = clock_;
    state_->tickflow = std::make_shared<providers::tickflow::TickFlowClient>(tickflow);
  }

  // Makes every later settings read fail, as a damaged database does.
  void break_settings_table() {
    sqlite3* db = nullptr;
    // Opens the database file on a connection of its own, beside the one that storage_ uses. A
    // failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(sqlite3_open((dir_ / "tivoro.sqlite3").string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE app_kv", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  void store(const std::string& key, const std::string& value) {
    // Writes the value as given, spaces included, so tests can see whether a command trims it.
    ASSERT_TRUE(storage_->set_kv(key, value).ok());
  }

  // The JSON text of a test result.
  static std::string result(bool ok, const std::string& message, std::uint64_t latency_ms) {
    // Uses the models' own JSON writer, so the tests compare values and do not check the writer
    // itself.
    return models::to_json(models::ConnectionTestResult{ok, message, latency_ms});
  }

  // A handler step that lets the probe take `by` on the state's clock.
  void take_time(std::chrono::milliseconds by) { clock_->advance(by); }

  // Constructed with the fixture, before SetUp runs, so its address can be read there.
  fakes::FakeService service_;
};

}  // namespace commands::testing
