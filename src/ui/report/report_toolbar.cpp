#include "ui/report/report_toolbar.hpp"

namespace tidebell::ui {

void report_toolbar(const std::string&, AppState&, ApiState&, const nlohmann::json&,
                    const nlohmann::json&) {}

}  // namespace tidebell::ui
