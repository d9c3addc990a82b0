/*
 * Answers status requests with a fixed signed-out object, ignoring the argument.
 */
#include "publisher/wg_session.hpp"

namespace tidebell {

nlohmann::json wg_auth_status_json(bool /*force_reload*/) {
    return nlohmann::json{{"signed_in", false}};
}

}  // namespace tidebell
