/*
 * Converts a candle answer to JSON and hands it to the app as an event.
 */
#include "providers/router/candles_updated.hpp"

#include "models/json_forms.hpp"

namespace providers::router {

bool emit_candles_updated(shell::AppHandle& app, const models::CandleResponse& response) {
  return app.emit("candles-updated", models::to_json(response));
}

}  // namespace providers::router
