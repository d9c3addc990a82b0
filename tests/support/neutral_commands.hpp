// The window's command set for tests: every entry filled with a do-nothing that answers an empty
// value (null JSON, empty text, false, no value), the clock answering the real steady clock. A
// test replaces the entries it exercises; the views call every entry without checking it. The
// capability table is the program's own: reference data, not a command.
#pragma once

#include "app/app_commands.hpp"

namespace tidebell::testing {

AppCommands neutral_app_commands();

}  // namespace tidebell::testing
