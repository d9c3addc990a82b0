// Where the window's downloaded pictures come from: the plain GET every icon download sends, the
// download address of a ship's silhouette from the ship database (never waiting for it), and the
// statistics service's address of a build icon.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace tidebell {

inline constexpr std::chrono::seconds kIconFetchTimeout{15};
// Downloaded bytes are untrusted: a longer body fails the request before it is held.
inline constexpr std::size_t kMaxIconBodyBytes = std::size_t{2} << 20;

// A GET of `url` through the shared HTTP client with its default headers (no Authorization),
// 15 s, the body capped at kMaxIconBodyBytes. No request queue, no circuit breaker.
HttpResult fetch_icon_bytes(const std::string& url);

// The address of the ship's silhouette on the game's icon server, when the process-wide ship
// database is loaded and has a contour name for the id. Never waits: while the database is not
// loaded (or another thread is loading it) the answer is none, and the first such call queues
// its load on the background pool.
std::optional<std::string> ship_icon_address(std::int64_t ship_id);

// The kinds of build icon the statistics service serves.
bool is_build_icon_kind(std::string_view kind);

// base_url without its trailing "/" characters, "/api/replay/build-icons/", the kind and "/",
// then the file name percent-encoded as one path segment (so "/", "..", "?", "#" or "%" in it
// cannot change which resource is asked for). None for a kind the service does not serve or an
// empty file name.
std::optional<std::string> build_icon_url(std::string_view base_url, std::string_view kind,
                                          std::string_view file_name);

}  // namespace tidebell
