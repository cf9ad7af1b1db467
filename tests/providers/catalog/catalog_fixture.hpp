#pragma once
// Instrument lists in the TickFlow wire form, the five exchange groups served by a fake service,
// and a gate that holds requests until the test opens it. Header-only; shared by the catalogue
// and cross-source search suites.

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_service.hpp"

namespace catalog_test {

// One service row: symbol, exchange, code, name, type (an empty type is left out).
struct Row {
  std::string symbol;
  std::string exchange;
  std::string code;
  std::string name;
  std::string type;
};

inline std::string instruments_body(const std::vector<Row>& rows) {
  nlohmann::json data = nlohmann::json::array();
  for (const Row& r : rows) {
    nlohmann::json item = {{"symbol", r.symbol}, {"exchange", r.exchange}, {"code", r.code}, {"name", r.name}};
    if (!r.type.empty()) item["type"] = r.type;
    data.push_back(std::move(item));
  }
  return nlohmann::json({{"data", data}}).dump();
}

// A small catalogue: every group answers a few instruments the ranking cases need.
inline std::vector<Row> group_rows(const std::string& group) {
  if (group == "SH") {
    return {{"600519.SH", "SH", "600519", "贵州茅台", "stock"},
            {"600520.SH", "SH", "600520", "茅台酒业", "stock"},
            {"518880.SH", "SH", "518880", "黄金ETF", "ETF"},
            {"510300.SH", "SH", "510300", "沪深300ETF", "ETF"},
            {"605199.SH", "SH", "605199", "葫芦娃", "stock"}};
  }
  if (group == "SZ") {
    return {{"000001.SZ", "SZ", "000001", "平安银行", "stock"}, {"300750.SZ", "SZ", "300750", "宁德时代", "stock"}};
  }
  if (group == "BJ") return {{"830799.BJ", "BJ", "830799", "艾融软件", "stock"}};
  if (group == "HK") {
    return {{"00700.HK", "", "00700", "腾讯控股", "stock"}, {"07000.HK", "", "07000", "七千控股", "stock"}};
  }
  return {{"AAPL.US", "US", "AAPL", "Apple Inc.", "stock"},
          {"AAPLW.US", "US", "AAPLW", "Apple Warrants", "stock"},
          {"MAOT.US", "US", "MAOT", "Moutai ADR", "stock"}};
}

// Holds every request that calls `pass` until `open` is called; counts the held arrivals.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void wait_arrivals(std::size_t count) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return arrived_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t arrived_ = 0;
  bool open_ = false;
};

// Routes <prefix>/exchanges/<group>/instruments for the five groups to group_rows; groups named
// in `failing` answer HTTP 500. With a gate, every request waits for it first.
inline void serve_catalogue(fakes::FakeService& service, const std::string& prefix,
                            const std::vector<std::string>& failing = {}, Gate* gate = nullptr) {
  for (const char* group : {"SH", "SZ", "BJ", "HK", "US"}) {
    const std::string name = group;
    bool fails = false;
    for (const std::string& f : failing) fails = fails || f == name;
    const fakes::Reply reply =
        fails ? fakes::Reply::status_only(500) : fakes::Reply::json(instruments_body(group_rows(name)));
    service.route(prefix + "/exchanges/" + name + "/instruments", [reply, gate](const fakes::RecordedRequest&) {
      if (gate != nullptr) gate->pass();
      return reply;
    });
  }
}

inline std::string instruments_path(const std::string& prefix, const std::string& group) {
  return prefix + "/exchanges/" + group + "/instruments";
}

}  // namespace catalog_test
