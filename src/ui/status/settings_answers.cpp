/*
 * Reads the single boolean of the key-save answer and hands it on only when the reader reports no
 * error.
 */
#include "ui/status/settings_answers.hpp"

#include "ui/status/answer_fields.hpp"

namespace tidebell::ui {

JsonRead<bool> decode_stats_key_answer(const nlohmann::json& answer) {
    bool configured = false;
    FieldReader fields(answer);
    fields.boolean("configured", configured);
    if (!fields.ok()) return JsonRead<bool>::failure(fields.error());
    return {configured, {}};
}

}  // namespace tidebell::ui
