#include "ui/report/team_table.hpp"

namespace tidebell::ui {

void report_team_tables(const std::vector<PlayerRow>&, const std::vector<PlayerRow>&,
                        const nlohmann::json&, const nlohmann::json&, std::string_view,
                        std::int64_t, std::int64_t, RosterSort&, RatingMetric,
                        std::optional<nlohmann::json>&) {}

}  // namespace tidebell::ui
