#pragma once
// The watchlist commands: the ordered list of instruments, read and replaced only as a whole.
// Synchronous bodies (main thread); one storage operation each (two for save_watchlist).
//
//   get_watchlist  ()                          -> [WatchlistItem] in stored order
//   save_watchlist (items: [WatchlistItem])    -> [WatchlistItem] as read back after the save;
//                  a failed replace (a repeated thscode among them) rolls back whole, keeping the
//                  previous list, and answers the database's error text

#include "commands/call.hpp"

namespace commands {

Reply get_watchlist(Call& call);
Reply save_watchlist(Call& call);

}  // namespace commands
