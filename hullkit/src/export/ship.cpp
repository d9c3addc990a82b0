#include "export/ship.hpp"

#include <fmt/format.h>

#include <string>

#include "models/model.hpp"
#include "models/visual.hpp"

namespace hullkit {

namespace {

constexpr std::uint64_t kVisualBlob = static_cast<std::uint64_t>(PrototypeType::Visual);
constexpr std::uint64_t kModelBlob = static_cast<std::uint64_t>(PrototypeType::Model);

// A report with its own message whose single cause is the failure underneath.
Report wrapped(std::string message, Report cause,
               std::source_location where = std::source_location::current()) {
    Report report(std::move(message), where);
    report.set_causes(single_cause_list(std::move(cause)));
    return report;
}

}  // namespace

Result<ByteSpan, Report> resolve_visual(const PrototypeDatabase& db, std::string_view query,
                                        const IdIndex& ids) {
    const std::string name(query);
    auto found = lookup_prototype_by_path(db, query, ids);
    if (!found) return fail(wrapped("Could not resolve visual: " + name, std::move(found).error()));

    if (found->blob == kVisualBlob) {
        auto bytes = prototype_data(db, kVisualBlob, found->index, kVisualRecordSize);
        if (!bytes)
            return fail(wrapped("Failed to get visual prototype data", std::move(bytes).error()));
        return *bytes;
    }
    if (found->blob != kModelBlob)
        return fail(Report(fmt::format("'{}' resolved to blob {} (expected 1=Visual or 3=Model)",
                                       query, found->blob)));

    auto model_bytes = prototype_data(db, kModelBlob, found->index, kModelRecordSize);
    if (!model_bytes)
        return fail(wrapped("Failed to get model prototype data", std::move(model_bytes).error()));
    auto model = parse_model(*model_bytes, 0);
    if (!model)
        return fail(
            wrapped("Failed to parse ModelPrototype for " + name, std::move(model).error()));
    const std::uint64_t visual_id = model->visualResourceId;
    if (visual_id == 0)
        return fail(Report("ModelPrototype for '" + name + "' has null visualResourceId"));
    const auto value = lookup_r2p(db, visual_id);
    if (!value)
        return fail(Report(
            fmt::format("visualResourceId 0x{:016X} from ModelPrototype '{}' not found in r2p map",
                        visual_id, query)));
    auto decoded = decode_r2p_value(db, *value);
    if (!decoded)
        return fail(
            wrapped("Failed to decode r2p value for visual resource", std::move(decoded).error()));
    if (decoded->first != kVisualBlob)
        return fail(Report(
            fmt::format("ModelPrototype '{}' visualResourceId resolved to blob {} (expected 1)",
                        query, decoded->first)));
    auto bytes = prototype_data(db, kVisualBlob, decoded->second, kVisualRecordSize);
    if (!bytes)
        return fail(wrapped("Failed to get visual prototype data via ModelPrototype",
                            std::move(bytes).error()));
    return *bytes;
}

}  // namespace hullkit
