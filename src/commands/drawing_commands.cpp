/*
 * Binds the drawing commands to storage: arguments are read first, and an argument error is
 * answered before storage is touched. Single-record writes go through the shared write helpers,
 * with a lambda naming the storage call.
 */
#include "commands/drawing_commands.hpp"

#include "commands/state_access.hpp"
#include "models/arg_reader.hpp"

namespace commands {

Reply get_drawings(Call& call) {
  auto symbol = call.args.text("symbol");
  if (!symbol) return error_of(symbol);
  return json_or_error(storage_of(call).get_drawings(*symbol));
}

Reply upsert_drawing(Call& call) {
  return write_record<models::DrawingRecord>(
      call, "drawing", models::read_drawing,
      [](storage::Storage& s, const models::DrawingRecord& r) { return s.upsert_drawing(r); });
}

Reply delete_drawing(Call& call) {
  return write_by_text(call, "id", [](storage::Storage& s, const std::string& id) {
    return s.delete_drawing(id);
  });
}

Reply clear_drawings(Call& call) {
  return write_by_text(call, "symbol", [](storage::Storage& s, const std::string& symbol) {
    return s.clear_drawings(symbol);
  });
}

Reply replace_drawings(Call& call) {
  auto symbol = call.args.text("symbol");
  if (!symbol) return error_of(symbol);
  // The whole list is parsed before the replacement starts, so one malformed drawing rejects the
  // call and leaves the symbol's stored drawings as they were.
  auto drawings = call.args.list<models::DrawingRecord>("drawings", models::read_drawing);
  if (!drawings) return error_of(drawings);
  return null_or_error(storage_of(call).replace_drawings(*symbol, *drawings));
}

}  // namespace commands
