// Model records of the asset database: the model's visual (`visualResourceId`), an id list,
// nested model records read like the outer one, and model parts.
#pragma once

#include <cstdint>
#include <vector>

#include "data/parser_utils.hpp"
#include "error/report.hpp"
#include "error/result.hpp"

namespace hullkit {

inline constexpr std::uint64_t kModelRecordSize = 40;
inline constexpr std::uint64_t kModelPartSize = 32;
// Nested records deeper than this fail the parse.
inline constexpr int kMaxModelNesting = 16;

struct ModelPart {
    std::vector<std::uint32_t> words;
    std::vector<std::uint64_t> values;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

struct ModelPrototype {
    std::vector<std::uint64_t> ids;
    std::vector<ModelPrototype> nested;
    std::vector<ModelPart> parts;
    std::uint64_t visualResourceId = 0;  // 0: none
    std::uint8_t value = 0;
};

// The record at `offset`. Nested records may point back at their own table, so a parse reads
// at most (bytes ÷ 40) records in all, at most 16 levels deep; beyond either it fails.
Result<ModelPrototype, Report> parse_model(ByteSpan data, std::uint64_t offset);

}  // namespace hullkit
