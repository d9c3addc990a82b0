// The ship exporter: finding a ship part's visual record in the asset database.
#pragma once

#include <string_view>

#include "data/parser_utils.hpp"
#include "error/report.hpp"
#include "error/result.hpp"
#include "models/assets_bin.hpp"

namespace hullkit {

// The bytes of the Visual record that a path names, directly or through the
// `visualResourceId` of the Model record it names: from the record's start to the end of
// its blob.
Result<ByteSpan, Report> resolve_visual(const PrototypeDatabase& db, std::string_view query,
                                        const IdIndex& ids);

}  // namespace hullkit
