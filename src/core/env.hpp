// Reading the process environment: texts and switches.
#pragma once

#include <optional>
#include <string>

namespace tidebell {

// The variable's value when it is set and valid UTF-8; nothing otherwise.
std::optional<std::string> env_text(const char* name);

// A switch variable: on when set, valid text and not exactly "0" (an empty value is on).
bool env_switch(const char* name);

}  // namespace tidebell
