// The standard error stream of the ship exporter: every "Warning: " and "BUG: " line goes
// through it, one whole line at a time. Tests replace it to read the lines.
#pragma once

#include <ostream>
#include <string_view>

namespace hullkit {

// Installs the stream (nullptr restores std::cerr) and returns the previous one. The stream
// must outlive its installation.
std::ostream* set_error_stream(std::ostream* stream);

// Writes the line and a line break to the installed stream; concurrent lines do not mix.
void write_error_line(std::string_view line);

}  // namespace hullkit
