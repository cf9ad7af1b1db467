// Linked only into builds that have no command module: every name is unknown to the program.
#include "commands/invoke.hpp"

namespace commands {

bool dispatch_invoke(InvokeRequest&) { return false; }

}  // namespace commands
