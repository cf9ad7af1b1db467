/*
 * Writes each record as JSON through a JsonWriter, one write_json overload per type. A record
 * opens an object, adds its members in a fixed order and closes it. Nested lists and records are
 * written by first emitting the key and then calling the overload for the value, so begin and end
 * calls must stay paired and every key must be followed by exactly one value. Since all overloads
 * append to the caller's writer, they can be combined into larger answers.
 */
#include "models/json_forms.hpp"

namespace models {

// These are the keys read_candle requires, so a rename must be made on both sides. A non-finite
// price is written as null, which read_candle refuses with "invalid type: null, expected f64".
void write_json(JsonWriter& w, const Candle& v) {
  w.begin_object();
  w.member("time", v.time);
  w.member("date_ms", v.date_ms);
  w.member("open", v.open);
  w.member("high", v.high);
  w.member("low", v.low);
  w.member("close", v.close);
  w.member("volume", v.volume);
  w.member("turnover", v.turnover);
  w.end_object();
}

// Room per bar: its keys, two 13-digit times and six numbers of up to 10 characters.
constexpr std::size_t kCandleTextEstimate = 160;

// Being a non-template, this overload is chosen over the general list template for bars, including
// those inside a CandleResponse.
void write_json(JsonWriter& w, const std::vector<Candle>& bars) {
  // The 2 covers the array's brackets: 1000 bars ask for 160002 characters. The figure is an
  // estimate, so longer bars are not cut short by it.
  w.reserve(bars.size() * kCandleTextEstimate + 2);
  w.begin_array();
  for (const Candle& bar : bars) write_json(w, bar);
  w.end_array();
}

// A null series gives [] and not null, so the consumer gets an array either way.
void write_json(JsonWriter& w, const CandleSeries& series) {
  if (series) {
    write_json(w, *series);
  } else {
    w.begin_array();
    w.end_array();
  }
}

void write_json(JsonWriter& w, const CandleResponse& v) {
  w.begin_object();
  w.member("thscode", v.thscode);
  w.member("timeframe", v.timeframe);
  w.member("adjust", v.adjust);
  w.member("source", v.source);
  w.member("live_merged", v.live_merged);
  w.member("note", v.note);
  // The key goes out separately because the value is a list, which the vector overload writes in
  // the order held.
  w.key("candles");
  write_json(w, v.candles);
  w.end_object();
}

void write_json(JsonWriter& w, const Snapshot& v) {
  w.begin_object();
  w.member("thscode", v.thscode);
  w.member("ticker", v.ticker);
  w.member("last_price", v.last_price);
  w.member("price_change", v.price_change);
  w.member("price_change_ratio_pct", v.price_change_ratio_pct);
  w.member("open_price", v.open_price);
  w.member("high_price", v.high_price);
  w.member("low_price", v.low_price);
  w.member("prev_price", v.prev_price);
  w.member("volume", v.volume);
  w.member("turnover", v.turnover);
  w.member("timestamp", v.timestamp);
  w.end_object();
}

// The same five leading keys as WatchlistItem, with currency added at the end.
void write_json(JsonWriter& w, const TickerInfo& v) {
  w.begin_object();
  w.member("thscode", v.thscode);
  w.member("ticker", v.ticker);
  w.member("name", v.name);
  w.member("exchange", v.exchange);
  w.member("asset_type", v.asset_type);
  w.member("currency", v.currency);
  w.end_object();
}

void write_json(JsonWriter& w, const WatchlistItem& v) {
  w.begin_object();
  w.member("thscode", v.thscode);
  w.member("ticker", v.ticker);
  w.member("name", v.name);
  w.member("exchange", v.exchange);
  w.member("asset_type", v.asset_type);
  w.end_object();
}

// Key names match those read_alert looks up; a key renamed only here would come back as a missing
// field.
void write_json(JsonWriter& w, const AlertRecord& v) {
  w.begin_object();
  w.member("id", v.id);
  w.member("symbol", v.symbol);
  w.member("name", v.name);
  w.member("condition", v.condition);
  w.member("threshold", v.threshold);
  w.member("note", v.note);
  w.member("enabled", v.enabled);
  // Without a value this is written as null, which read_alert takes as none, so an alert that has
  // not triggered survives a round trip.
  w.member("triggered_at", v.triggered_at);
  w.member("created_at", v.created_at);
  w.end_object();
}

void write_json(JsonWriter& w, const AlertTriggerEvent& v) {
  w.begin_object();
  w.member("id", v.id);
  w.member("alert_id", v.alert_id);
  w.member("symbol", v.symbol);
  w.member("name", v.name);
  w.member("message", v.message);
  w.member("timestamp", v.timestamp);
  w.end_object();
}

// All ten keys are required by read_drawing, so leaving one out here would make the written text
// unreadable there.
void write_json(JsonWriter& w, const DrawingRecord& v) {
  w.begin_object();
  w.member("id", v.id);
  w.member("symbol", v.symbol);
  w.member("layout_id", v.layout_id);
  w.member("tool_type", v.tool_type);
  w.member("points", v.points);
  w.member("style", v.style);
  w.member("locked", v.locked);
  w.member("visible", v.visible);
  w.member("created_at", v.created_at);
  w.member("updated_at", v.updated_at);
  w.end_object();
}

void write_json(JsonWriter& w, const LayoutRecord& v) {
  w.begin_object();
  w.member("id", v.id);
  w.member("name", v.name);
  w.member("config", v.config);
  w.member("updated_at", v.updated_at);
  w.end_object();
}

void write_json(JsonWriter& w, const PositionRecord& v) {
  w.begin_object();
  w.member("symbol", v.symbol);
  w.member("cost_price", v.cost_price);
  w.member("quantity", v.quantity);
  w.member("note", v.note);
  w.member("updated_at", v.updated_at);
  w.end_object();
}

void write_json(JsonWriter& w, const PineScriptRecord& v) {
  w.begin_object();
  w.member("id", v.id);
  w.member("name", v.name);
  w.member("source", v.source);
  w.member("enabled", v.enabled);
  w.member("params", v.params);
  w.member("updated_at", v.updated_at);
  w.end_object();
}

void write_json(JsonWriter& w, const SymbolNoteRecord& v) {
  w.begin_object();
  w.member("symbol", v.symbol);
  w.member("content", v.content);
  w.member("updated_at", v.updated_at);
  w.end_object();
}

void write_json(JsonWriter& w, const ChartEvent& v) {
  w.begin_object();
  w.member("time", v.time);
  w.member("kind", v.kind);
  w.member("title", v.title);
  w.member("detail", v.detail);
  w.end_object();
}

void write_json(JsonWriter& w, const ConnectionTestResult& v) {
  w.begin_object();
  w.member("ok", v.ok);
  w.member("message", v.message);
  // Written with an explicit key and uint64 because the field is unsigned 64-bit, unlike the
  // signed times in the other records.
  w.key("latency_ms");
  w.uint64(v.latency_ms);
  w.end_object();
}

// From here on, the fundamentals types use camelCase keys, while the records above use snake_case.
// All five keys are written even when their numbers are absent, each then holding null.
void write_json(JsonWriter& w, const ValuationMetrics& v) {
  w.begin_object();
  w.member("peTtm", v.pe_ttm);
  w.member("peMrq", v.pe_mrq);
  w.member("pbMrq", v.pb_mrq);
  w.member("psTtm", v.ps_ttm);
  w.member("pcfTtm", v.pcf_ttm);
  w.end_object();
}

void write_json(JsonWriter& w, const FinancialIndicatorItem& v) {
  w.begin_object();
  w.member("id", v.id);
  w.member("label", v.label);
  w.member("value", v.value);
  w.end_object();
}

void write_json(JsonWriter& w, const FinancialIndicatorGroup& v) {
  w.begin_object();
  w.member("ability", v.ability);
  w.member("label", v.label);
  w.key("items");
  // Goes through the list template in the header, which calls the item overload for each element;
  // no items gives [].
  write_json(w, v.items);
  w.end_object();
}

// Metrics become an array of two-element arrays, such as [["A",12.5],["B",null]]. Unlike an object
// keyed by label, this keeps the row order and allows a label to occur twice.
void write_json(JsonWriter& w, const StatementRow& v) {
  w.begin_object();
  w.member("periodLabel", v.period_label);
  w.key("metrics");
  w.begin_array();
  for (const auto& [label, value] : v.metrics) {
    w.begin_array();
    w.string(label);
    // An absent number still fills its slot with null, so the value is at index 1 in every pair.
    w.optional_number(value);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

// Only the period end is certain to be a number; the other four may each be null.
void write_json(JsonWriter& w, const ValuationBasisPoint& v) {
  w.begin_object();
  w.member("periodEndSec", v.period_end_sec);
  w.member("netProfitAnn", v.net_profit_ann);
  w.member("equity", v.equity);
  w.member("revenueAnn", v.revenue_ann);
  w.member("cashflowAnn", v.cashflow_ann);
  w.end_object();
}

// Missing parts take two forms: an absent valuation, report period or note is null, while a list
// without entries is []. Consumers can therefore loop over the lists without a null check.
void write_json(JsonWriter& w, const FundamentalOverview& v) {
  w.begin_object();
  w.member("thscode", v.thscode);
  w.member("reportPeriod", v.report_period);
  w.key("valuation");
  // The key is already out, so the absent case has to write null; skipping it would leave a key
  // without a value and break the JSON.
  if (v.valuation) write_json(w, *v.valuation); else w.null();
  w.key("indicatorGroups");
  write_json(w, v.indicator_groups);
  w.key("incomeRows");
  // Income, balance and cash flow share the StatementRow form, so a change to that overload alters
  // all three lists.
  write_json(w, v.income_rows);
  w.key("balanceRows");
  write_json(w, v.balance_rows);
  w.key("cashflowRows");
  write_json(w, v.cashflow_rows);
  w.key("valuationBasis");
  write_json(w, v.valuation_basis);
  w.member("note", v.note);
  w.end_object();
}

}  // namespace models
