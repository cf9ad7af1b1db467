#pragma once
// The user's own records: alerts and their triggers, drawings, layouts, positions, scripts and
// notes. Plain value types; JSON forms in models/json_forms.hpp, readers in models/arg_reader.hpp.
// Times ending in _at and `timestamp` are Unix milliseconds.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace models {

// A one-shot price alert. `condition` is "price_above", "price_below", "pct_above" or "pct_below";
// `threshold` is a price, or a percent for the pct conditions.
struct AlertRecord {
  std::string id;
  std::string symbol;
  std::string name;
  std::string condition;
  double threshold = 0;
  std::string note;
  bool enabled = true;
  std::optional<std::int64_t> triggered_at;  // absent while the alert has not fired
  std::int64_t created_at = 0;

  bool operator==(const AlertRecord&) const = default;
};

// One triggered alert, built by the monitor.
struct AlertTriggerEvent {
  std::string id;
  std::string alert_id;
  std::string symbol;
  std::string name;
  std::string message;
  std::int64_t timestamp = 0;

  bool operator==(const AlertTriggerEvent&) const = default;
};

// A stored drawing; `points` and `style` are JSON values as the page gives them.
struct DrawingRecord {
  std::string id;
  std::string symbol;
  std::string layout_id;
  std::string tool_type;
  nlohmann::json points;
  nlohmann::json style;
  bool locked = false;
  bool visible = true;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;

  bool operator==(const DrawingRecord&) const = default;
};

struct LayoutRecord {
  std::string id;
  std::string name;
  nlohmann::json config;
  std::int64_t updated_at = 0;

  bool operator==(const LayoutRecord&) const = default;
};

struct PositionRecord {
  std::string symbol;
  double cost_price = 0;
  double quantity = 0;
  std::string note;
  std::int64_t updated_at = 0;

  bool operator==(const PositionRecord&) const = default;
};

// A stored script; `params` is an object of input values.
struct PineScriptRecord {
  std::string id;
  std::string name;
  std::string source;
  bool enabled = true;
  nlohmann::json params;
  std::int64_t updated_at = 0;

  bool operator==(const PineScriptRecord&) const = default;
};

struct SymbolNoteRecord {
  std::string symbol;
  std::string content;
  std::int64_t updated_at = 0;

  bool operator==(const SymbolNoteRecord&) const = default;
};

}  // namespace models
