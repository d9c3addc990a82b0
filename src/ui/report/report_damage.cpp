#include "ui/report/report_damage.hpp"

namespace tidebell::ui {

void report_damage_section(AppState&, const nlohmann::json&) {}

void demo_damage_section(AppState&) {}

}  // namespace tidebell::ui
