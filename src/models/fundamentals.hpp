#pragma once
// The fundamentals overview and its parts. Their JSON keys are camelCase (models/json_forms.hpp).
// Optional numbers are written as null when absent or non-finite.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace models {

struct ValuationMetrics {
  std::optional<double> pe_ttm;
  std::optional<double> pe_mrq;
  std::optional<double> pb_mrq;
  std::optional<double> ps_ttm;
  std::optional<double> pcf_ttm;
};

struct FinancialIndicatorItem {
  std::string id;
  std::string label;
  std::string value;  // already formatted for display
};

struct FinancialIndicatorGroup {
  std::string ability;  // group id
  std::string label;    // Chinese group title
  std::vector<FinancialIndicatorItem> items;
};

// One statement period: metrics are (label, value) pairs in the builder's order.
struct StatementRow {
  std::string period_label;
  std::vector<std::pair<std::string, std::optional<double>>> metrics;
};

struct ValuationBasisPoint {
  std::int64_t period_end_sec = 0;
  std::optional<double> net_profit_ann;
  std::optional<double> equity;
  std::optional<double> revenue_ann;
  std::optional<double> cashflow_ann;
};

struct FundamentalOverview {
  std::string thscode;
  std::optional<std::string> report_period;
  std::optional<ValuationMetrics> valuation;
  std::vector<FinancialIndicatorGroup> indicator_groups;
  std::vector<StatementRow> income_rows;
  std::vector<StatementRow> balance_rows;
  std::vector<StatementRow> cashflow_rows;
  std::vector<ValuationBasisPoint> valuation_basis;
  std::optional<std::string> note;
};

}  // namespace models
