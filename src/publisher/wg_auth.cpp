#include "publisher/wg_auth.hpp"

#include <chrono>
#include <string>

#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "settings/config.hpp"

namespace tidebell {

namespace {

std::string member_text(const nlohmann::json& settings, const char* key) {
    if (!settings.is_object()) return {};
    auto it = settings.find(key);
    if (it == settings.end() || !it->is_string()) return {};
    return std::string(trim_unicode(it->get_ref<const std::string&>()));
}

std::int64_t member_i64(const nlohmann::json& settings, const char* key) {
    if (!settings.is_object()) return 0;
    auto it = settings.find(key);
    if (it == settings.end()) return 0;
    return json_as_i64_opt(*it).value_or(0);
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::optional<WgSession> current_wg_session(bool /*force_reload*/) {
    const nlohmann::json settings = load_config();
    WgSession session;
    session.access_token = member_text(settings, "wg_access_token");
    session.account_id = member_i64(settings, "wg_account_id");
    session.region = canonical_region(member_text(settings, "wg_region"));
    if (session.access_token.empty() || session.account_id < 1) return std::nullopt;
    session.nickname = member_text(settings, "wg_nickname");
    session.clan_tag = member_text(settings, "wg_clan_tag");
    session.token_expires_at = member_i64(settings, "wg_token_expires_at");
    if (session.token_expires_at > 0 && unix_now() >= session.token_expires_at) return std::nullopt;
    return session;
}

std::string wg_session_display(const WgSession& session) {
    std::string name(trim_unicode(session.nickname));
    if (name.empty()) name = "#" + std::to_string(session.account_id);
    std::string region = ascii_upper(trim_unicode(session.region));
    if (region.empty()) region = "EU";
    const std::string tag(trim_unicode(session.clan_tag));
    if (!tag.empty()) return "[" + tag + "] " + name + " (" + region + ")";
    return name + " (" + region + ") \u2014 no clan";
}

nlohmann::json wg_session_json(const WgSession& session) {
    return {{"signed_in", true},
            {"account_id", session.account_id},
            {"region", session.region},
            {"nickname", session.nickname},
            {"clan_tag", session.clan_tag},
            {"display", wg_session_display(session)},
            {"expires_at", session.token_expires_at}};
}

nlohmann::json wg_auth_status_json(bool force_reload) {
    const auto session = current_wg_session(force_reload);
    nlohmann::json status =
        session ? wg_session_json(*session) : nlohmann::json{{"signed_in", false}};
    status["login_phase"] = "idle";
    status["application_id_configured"] = !trim_unicode(resolve_wg_application_id()).empty();
    return status;
}

void clear_cached_wg_session() {}

}  // namespace tidebell
