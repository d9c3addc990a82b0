// The program's name and version, compiled in; shown in the window and sent as User-Agent.
#pragma once

namespace tidebell {

inline constexpr const char* kAppName = "Tidebell Agent";
inline constexpr const char* kAppId = "tidebell-agent";
inline constexpr const char* kVersion = "1.8.26";

}  // namespace tidebell
