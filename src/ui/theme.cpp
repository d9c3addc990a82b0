#include "ui/theme.hpp"

#include <imgui.h>

namespace tidebell::ui {

void install_theme() {
    ImGui::StyleColorsDark();
}

}  // namespace tidebell::ui
