#pragma once
// The drawing commands: the page's drawings per instrument, stored and given back unchanged (the
// core never interprets points or style). Synchronous bodies (main thread); one storage
// operation or transaction each. Writes answer null; deleting what does not exist succeeds.
//
//   get_drawings     (symbol)                     -> [DrawingRecord] of that exact symbol,
//                                                    oldest created_at first
//   upsert_drawing   (drawing: DrawingRecord)     -> null; an update keeps the stored created_at
//   delete_drawing   (id)                         -> null
//   clear_drawings   (symbol)                     -> null
//   replace_drawings (symbol, drawings: [DrawingRecord]) -> null; one transaction that deletes
//                    the symbol's drawings and inserts each given one under its own symbol; any
//                    failure (an id already stored) rolls back whole

#include "commands/call.hpp"

namespace commands {

Reply get_drawings(Call& call);
Reply upsert_drawing(Call& call);
Reply delete_drawing(Call& call);
Reply clear_drawings(Call& call);
Reply replace_drawings(Call& call);

}  // namespace commands
