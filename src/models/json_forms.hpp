#pragma once
// JSON forms of the records: every key written, in field order; an absent optional as null; a
// non-finite number as null; carried JSON values with object members in ascending key order.
// Writing never fails. Pure functions, any thread.
//
//   models::to_json(candle_response)          -> the object text
//   models::to_json(std::vector<Snapshot>{})  -> an array text
//   models::write_json(writer, alert)         -> appends into an open writer (for composite answers)

#include <string>
#include <vector>

#include "models/candle.hpp"
#include "models/chart_event.hpp"
#include "models/connection_test.hpp"
#include "models/fundamentals.hpp"
#include "models/json_writer.hpp"
#include "models/records.hpp"
#include "models/snapshot.hpp"
#include "models/ticker_info.hpp"

namespace models {

void write_json(JsonWriter& w, const Candle& v);
void write_json(JsonWriter& w, const CandleResponse& v);
void write_json(JsonWriter& w, const Snapshot& v);
void write_json(JsonWriter& w, const TickerInfo& v);
void write_json(JsonWriter& w, const WatchlistItem& v);
void write_json(JsonWriter& w, const AlertRecord& v);
void write_json(JsonWriter& w, const AlertTriggerEvent& v);
void write_json(JsonWriter& w, const DrawingRecord& v);
void write_json(JsonWriter& w, const LayoutRecord& v);
void write_json(JsonWriter& w, const PositionRecord& v);
void write_json(JsonWriter& w, const PineScriptRecord& v);
void write_json(JsonWriter& w, const SymbolNoteRecord& v);
void write_json(JsonWriter& w, const ChartEvent& v);
void write_json(JsonWriter& w, const ConnectionTestResult& v);
void write_json(JsonWriter& w, const ValuationMetrics& v);
void write_json(JsonWriter& w, const FinancialIndicatorItem& v);
void write_json(JsonWriter& w, const FinancialIndicatorGroup& v);
void write_json(JsonWriter& w, const StatementRow& v);
void write_json(JsonWriter& w, const ValuationBasisPoint& v);
void write_json(JsonWriter& w, const FundamentalOverview& v);

// Bars as a JSON array in list order, room for the whole text made first.
void write_json(JsonWriter& w, const std::vector<Candle>& bars);

// A list as a JSON array in list order.
template <typename T>
void write_json(JsonWriter& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& item : list) write_json(w, item);
  w.end_array();
}

// A shared bar list as a JSON array (null pointer: an empty array).
void write_json(JsonWriter& w, const CandleSeries& series);

template <typename T>
std::string to_json(const T& value) {
  JsonWriter w;
  write_json(w, value);
  return std::move(w).take();
}

}  // namespace models
