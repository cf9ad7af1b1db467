#pragma once
// The commands of the small user records: saved scripts, layouts, positions and the note per
// instrument. Synchronous bodies (main thread); one storage operation each. Writes answer null;
// deleting what does not exist succeeds; reads of an empty table answer [].
//
//   get_pine_scripts   ()                          -> [PineScriptRecord], newest updated_at first
//   upsert_pine_script (script: PineScriptRecord)  -> null
//   delete_pine_script (id)                        -> null
//   get_layouts        ()                          -> [LayoutRecord], newest updated_at first
//   upsert_layout      (layout: LayoutRecord)      -> null
//   delete_layout      (id)                        -> null
//   get_positions      ()                          -> [PositionRecord], newest updated_at first
//   upsert_position    (position: PositionRecord)  -> null; a cost price that is not a finite
//                      number above 0 answers "持仓成本价必须大于 0" and stores nothing
//   delete_position    (symbol)                    -> null
//   get_symbol_note    (symbol)                    -> SymbolNoteRecord, or null without a note
//   save_symbol_note   (note: SymbolNoteRecord)    -> null

#include "commands/call.hpp"

namespace commands {

Reply get_pine_scripts(Call& call);
Reply upsert_pine_script(Call& call);
Reply delete_pine_script(Call& call);
Reply get_layouts(Call& call);
Reply upsert_layout(Call& call);
Reply delete_layout(Call& call);
Reply get_positions(Call& call);
Reply upsert_position(Call& call);
Reply delete_position(Call& call);
Reply get_symbol_note(Call& call);
Reply save_symbol_note(Call& call);

}  // namespace commands
