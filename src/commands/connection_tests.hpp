#pragma once
// The six connection tests: one small real request to a data source or the alert webhook, timed on
// the state's monotonic clock, answered as a models::ConnectionTestResult {ok, message,
// latency_ms}. A failing source never rejects the call: it answers ok false with the source's
// error text as message. Asynchronous command bodies (async pool); each blocks for its probe.
//
//   test_tencent_connection      quotes of 300750.SZ; records "tencent" in provider health
//   test_crypto_connection       Binance quote of BTCUSDT, OKX when Binance fails; records
//                                "binance" and, after a fallback that answered, "okx"
//   test_sina_global_connection  quotes of XAUUSD.METAL and USDCNY.FX (the client records)
//   test_tickflow_connection     GET of the TickFlow exchange list; records nothing
//   test_fuyao_connection        Fuyao ticker search with the `apiKey` argument (or the stored
//                                key); without any key answers "请先输入扶摇 API Key", latency 0
//   test_alert_webhook           the test message through monitor::send_alert_webhook to the
//                                `webhookUrl` argument (or the stored URL)
//
// The two keyed tests reject only with the storage error text, and only when the argument gave
// nothing and the stored setting could not be read. An argument is used for that test only and
// is never stored.

#include "commands/call.hpp"

namespace commands {

Reply test_tencent_connection(Call& call);
Reply test_crypto_connection(Call& call);
Reply test_sina_global_connection(Call& call);
Reply test_tickflow_connection(Call& call);
Reply test_fuyao_connection(Call& call);
Reply test_alert_webhook(Call& call);

}  // namespace commands
