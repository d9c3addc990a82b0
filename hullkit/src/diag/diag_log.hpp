// The diagnostic log of the game-data readers: events with a level and a module name
// ("data::idx", …). The program installs no sink, so an event costs one atomic load; tests
// install one to see the events.
#pragma once

#include <functional>
#include <string_view>

namespace hullkit {

enum class DiagLevel { Debug, Info, Warn, Error };

using DiagSink =
    std::function<void(DiagLevel level, std::string_view module, std::string_view message)>;

// Installs the sink (an empty one removes it) and returns the previous one.
DiagSink set_diag_sink(DiagSink sink);

// True while a sink is installed: callers check it before building an event's text.
bool diag_enabled();

// Hands the event to the sink, when there is one.
void diag(DiagLevel level, std::string_view module, std::string_view message);

}  // namespace hullkit
