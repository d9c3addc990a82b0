#include "publisher/wg_profile.hpp"

#include "publisher/wg_auth.hpp"

namespace tidebell {

std::variant<WgSession, std::string> refresh_wg_profile() {
    if (auto session = current_wg_session(true)) return *session;
    return std::string("not signed in");
}

nlohmann::json fetch_wg_own_pvp_stats(std::int64_t, const std::string&, const std::string&,
                                      const std::string&) {
    return nullptr;
}

}  // namespace tidebell
