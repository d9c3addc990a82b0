/*
 * Decodes the sign-in status and login answers and keeps the last status in a cache owned by the
 * caller. Few members are required; the rest are looked up first and read just when present, so a
 * missing one leaves the default in place. The cache function compares, decodes and then stores
 * the answer, and keeps a decode error beside a default status.
 */
#include "ui/status/sign_in_status.hpp"

#include "core/json_strict.hpp"
#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;
namespace sj = strict_json;

namespace {

// The members a sign-in status may leave out: read when present, else left as they are.
void sign_in_text_if_present(FieldReader& f, std::string_view key, std::string& out) {
    if (f.find(key)) f.text(key, out);
}

}  // namespace

JsonRead<SignInStatus> decode_sign_in_status(const json& answer) {
    SignInStatus status;
    // An empty object is accepted as the default status before the reader is made, because the
    // reader would require "signed_in".
    if (answer.is_object() && answer.empty()) return {status, {}};
    FieldReader fields(answer);
    fields.boolean("signed_in", status.signed_in);
    // The account id is required only of a signed-in user; otherwise it is ignored, even when
    // present.
    if (fields.ok() && status.signed_in) fields.integer("account_id", status.account_id);
    sign_in_text_if_present(fields, "region", status.region);
    sign_in_text_if_present(fields, "nickname", status.nickname);
    sign_in_text_if_present(fields, "clan_tag", status.clan_tag);
    sign_in_text_if_present(fields, "display", status.display);
    if (fields.find("expires_at")) fields.integer("expires_at", status.expires_at);
    sign_in_text_if_present(fields, "login_phase", status.login_phase);
    sign_in_text_if_present(fields, "login_error", status.login_error);
    // Null counts as absent here and leaves the field untouched, whereas an explicit false is
    // stored.
    if (const json* configured = fields.find("application_id_configured");
        configured && !configured->is_null()) {
        bool value = false;
        fields.boolean("application_id_configured", value);
        status.application_id_configured = value;
    }
    if (fields.find("regions"))
        fields.each("regions", [&](const json& v) {
            std::string region;
            std::string error = sj::read_text(v, region);
            // The region is added even when its read failed; that does no harm, as the returned
            // error fails the decode and the list is dropped.
            status.regions.push_back(std::move(region));
            return error;
        });
    sign_in_text_if_present(fields, "error", status.error);
    if (!fields.ok()) return JsonRead<SignInStatus>::failure(fields.error());
    return {std::move(status), {}};
}

JsonRead<LoginAnswer> decode_login_answer(const json& answer) {
    LoginAnswer login;
    FieldReader fields(answer);
    fields.boolean("ok", login.ok);
    // "ok" is required, but "pending" may be left out and then keeps its default.
    if (fields.find("pending")) fields.boolean("pending", login.pending);
    sign_in_text_if_present(fields, "error", login.error);
    if (!fields.ok()) return JsonRead<LoginAnswer>::failure(fields.error());
    return {std::move(login), {}};
}

const SignInStatus& store_sign_in_status(SignInStatusCache& cache, json answer) {
    // Without `decoded`, a first answer equal to the cache's initial JSON value would pass for one
    // already handled.
    if (cache.decoded && answer == cache.answer) return cache.status;
    // Null is handled here because the decoder has no case for it. It resets the status and clears
    // an earlier error.
    if (answer.is_null()) {
        cache.status = SignInStatus{};
        cache.error.clear();
    } else {
        JsonRead<SignInStatus> read = decode_sign_in_status(answer);
        cache.status = read.value ? std::move(*read.value) : SignInStatus{};
        cache.error = std::move(read.error);
    }
    // The move comes last, since the comparison and the decode still need `answer`. A failed
    // answer is kept too, so repeating it returns at the top with its error intact.
    cache.answer = std::move(answer);
    cache.decoded = true;
    return cache.status;
}

}  // namespace tidebell::ui
