/*
 * Moves small user records between the page and storage, keeping no state of its own. Reads turn
 * the storage result straight into the reply, while most writes go through write_record or
 * write_by_text, which return on a bad argument before storage is touched. Saving a position
 * spells those steps out, because its price is checked between reading and storing.
 */
#include "commands/record_commands.hpp"

#include <cmath>

#include "commands/state_access.hpp"
#include "models/arg_reader.hpp"

namespace commands {

namespace {

constexpr const char* kCostPriceText = "持仓成本价必须大于 0";

}  // namespace

Reply get_pine_scripts(Call& call) { return json_or_error(storage_of(call).get_pine_scripts()); }

Reply upsert_pine_script(Call& call) {
  return write_record<models::PineScriptRecord>(
      call, "script", models::read_pine_script,
      [](storage::Storage& s, const models::PineScriptRecord& r) { return s.upsert_pine_script(r); });
}

Reply delete_pine_script(Call& call) {
  return write_by_text(call, "id", [](storage::Storage& s, const std::string& id) {
    return s.delete_pine_script(id);
  });
}

Reply get_layouts(Call& call) { return json_or_error(storage_of(call).get_layouts()); }

Reply upsert_layout(Call& call) {
  return write_record<models::LayoutRecord>(
      call, "layout", models::read_layout,
      [](storage::Storage& s, const models::LayoutRecord& r) { return s.upsert_layout(r); });
}

Reply delete_layout(Call& call) {
  return write_by_text(call, "id", [](storage::Storage& s, const std::string& id) {
    return s.delete_layout(id);
  });
}

Reply get_positions(Call& call) { return json_or_error(storage_of(call).get_positions()); }

Reply upsert_position(Call& call) {
  auto position = call.args.value<models::PositionRecord>("position", models::read_position);
  if (!position) return error_of(position);
  // NaN compares false with everything, so the <= 0 test alone would let it through, and positive
  // infinity too. A price of 0 is refused, 0.01 passes.
  if (!std::isfinite(position->cost_price) || position->cost_price <= 0) {
    return util::make_error(kCostPriceText);
  }
  return null_or_error(storage_of(call).upsert_position(*position));
}

Reply delete_position(Call& call) {
  return write_by_text(call, "symbol", [](storage::Storage& s, const std::string& symbol) {
    return s.delete_position(symbol);
  });
}

Reply get_symbol_note(Call& call) {
  auto symbol = call.args.text("symbol");
  if (!symbol) return error_of(symbol);
  auto note = storage_of(call).get_symbol_note(*symbol);
  if (!note) return error_of(note);
  // Two layers are unwrapped here: the result says whether the read failed, the optional inside it
  // whether a note exists. Having no note is a normal answer, not an error.
  if (!note->has_value()) return null_reply();
  return json_reply(**note);
}

Reply save_symbol_note(Call& call) {
  return write_record<models::SymbolNoteRecord>(
      call, "note", models::read_symbol_note,
      [](storage::Storage& s, const models::SymbolNoteRecord& r) { return s.save_symbol_note(r); });
}

}  // namespace commands
