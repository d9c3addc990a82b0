#include "ui/status/folder_answer.hpp"

#include "core/json_members.hpp"

namespace tidebell::ui {

std::string folder_message_after(const nlohmann::json& answer) {
    if (bool_member(answer, "ok")) return {};
    return text_member(answer, "error");
}

bool folder_rejected_after(const nlohmann::json& answer) {
    return answer.is_boolean() && !answer.get<bool>();
}

}  // namespace tidebell::ui
