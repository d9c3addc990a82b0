#include "ui/status/sign_in_status.hpp"

#include "ui/status/object_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

JsonRead<SignInStatus> decode_sign_in_status(const json& answer) {
    SignInStatus status;
    if (answer.is_object() && answer.empty()) return {status, {}};
    ObjectFields fields(answer, "SignInStatus");
    fields.flag("signed_in", status.signed_in);
    if (fields.ok() && status.signed_in) fields.integer("account_id", status.account_id);
    fields.text("region", status.region, Need::Optional);
    fields.text("nickname", status.nickname, Need::Optional);
    fields.text("clan_tag", status.clan_tag, Need::Optional);
    fields.text("display", status.display, Need::Optional);
    fields.integer("expires_at", status.expires_at, Need::Optional);
    fields.text("login_phase", status.login_phase, Need::Optional);
    fields.text("login_error", status.login_error, Need::Optional);
    fields.optional_flag("application_id_configured", status.application_id_configured);
    fields.texts("regions", status.regions, Need::Optional);
    fields.text("error", status.error, Need::Optional);
    if (!fields.ok()) return JsonRead<SignInStatus>::failure(fields.error());
    return {std::move(status), {}};
}

const SignInStatus& store_sign_in_status(SignInStatusCache& cache, json answer) {
    if (cache.decoded && answer == cache.answer) return cache.status;
    if (answer.is_null()) {
        cache.status = SignInStatus{};
        cache.error.clear();
    } else {
        JsonRead<SignInStatus> read = decode_sign_in_status(answer);
        cache.status = read.value ? std::move(*read.value) : SignInStatus{};
        cache.error = std::move(read.error);
    }
    cache.answer = std::move(answer);
    cache.decoded = true;
    return cache.status;
}

}  // namespace tidebell::ui
