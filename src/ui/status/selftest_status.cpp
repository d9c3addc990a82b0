/*
 * Decodes the self-tests' status answers, in a strict form that returns the reader's error and a
 * display form that always yields a status. The display functions call the strict ones and turn an
 * error into a finished, failed status, so the caller needs no error path of its own.
 */
#include "ui/status/selftest_status.hpp"

#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

using nlohmann::json;

JsonRead<SelftestStatus> decode_selftest_status(const json& answer) {
    SelftestStatus status;
    if (answer.is_null()) return {status, {}};
    FieldReader fields(answer);
    fields.boolean("running", status.running);
    fields.boolean("done", status.done);
    fields.boolean("ok", status.ok);
    fields.text("message", status.message);
    if (!fields.ok()) return JsonRead<SelftestStatus>::failure(fields.error());
    return {std::move(status), {}};
}

JsonRead<PatchSelftestStatus> decode_patch_selftest_status(const json& answer) {
    PatchSelftestStatus status;
    if (answer.is_null()) return {status, {}};
    // The reader runs without `MissingMembers::Skip`, so the members that may be absent while the
    // check runs are looked up before they are read.
    FieldReader fields(answer);
    fields.boolean("running", status.running);
    fields.boolean("done", status.done);
    if (fields.find("overall")) fields.text("overall", status.overall);
    if (fields.find("summary")) {
        // The text goes through a local string so that `summary` stays none when the member is
        // absent, which differs from an empty summary.
        std::string summary;
        fields.text("summary", summary);
        status.summary = std::move(summary);
    }
    if (!fields.ok()) return JsonRead<PatchSelftestStatus>::failure(fields.error());
    return {std::move(status), {}};
}

SelftestStatus selftest_status_or_error(const json& answer) {
    JsonRead<SelftestStatus> read = decode_selftest_status(answer);
    if (read.value) return std::move(*read.value);
    // The values follow the struct's field order: not running, done, not ok, then the error as
    // message. Reordering the fields would change their meaning here.
    return SelftestStatus{false, true, false, std::move(read.error)};
}

PatchSelftestStatus patch_selftest_status_or_error(const json& answer) {
    JsonRead<PatchSelftestStatus> read = decode_patch_selftest_status(answer);
    if (read.value) return std::move(*read.value);
    // "fail" takes the place of the false `ok`, and the error becomes the summary.
    return PatchSelftestStatus{false, true, "fail", std::move(read.error)};
}

}  // namespace tidebell::ui
