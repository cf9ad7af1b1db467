#include "fakes/prefixed_clients.hpp"

#include "providers/crypto/crypto_client.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/sina_global/sina_global_client.hpp"
#include "providers/tencent/tencent_client.hpp"
#include "providers/tickflow/tickflow_client.hpp"
#include "providers/yahoo/yahoo_client.hpp"

namespace fakes {

void point_clients_at(app::AppState& state, const std::string& base, const std::shared_ptr<runtime::Clock>& clock) {
  state.tickflow = std::make_shared<providers::tickflow::TickFlowClient>(
      providers::tickflow::TickFlowOptions{.base_url = base + "/tickflow/v1", .clock = clock});
  providers::tencent::TencentOptions tencent;
  tencent.quote_base_url = base + "/tq";
  tencent.kline_base_url = base + "/tk";
  tencent.sina_base_url = base + "/sm";
  tencent.clock = clock;
  state.tencent = std::make_shared<providers::tencent::TencentQuoteClient>(tencent);
  state.yahoo = std::make_shared<providers::yahoo::YahooFinanceClient>(
      providers::yahoo::YahooOptions{.base_url = base + "/yahoo", .clock = clock});
  // Neither these options nor the crypto ones below are given `clock`, so moving a fake clock does
  // not reach those two clients through this function.
  providers::fuyao::FuyaoOptions fuyao;
  fuyao.base_url = base + "/fuyao";
  state.fuyao = std::make_shared<providers::fuyao::FuyaoClient>(fuyao);
  state.crypto = std::make_shared<providers::crypto::CryptoClient>(
      providers::crypto::CryptoOptions{.binance_base = base + "/binance", .okx_base = base + "/okx"});
  providers::sina_global::SinaGlobalOptions sina;
  sina.realtime_base = base + "/sinahq";
  sina.forex_kline_base = base + "/sinafx";
  sina.futures_kline_base = base + "/sinafut";
  sina.clock = clock;
  state.sina_global = std::make_shared<providers::sina_global::SinaGlobalClient>(sina);
}

}  // namespace fakes
