// Model records of the asset database: the model's visual (`visualResourceId`), an id list,
// nested model records read like the outer one, and model parts.
// Budget: per parse at most bytes ÷ 40 records and bytes ÷ 4 values (ids, words and values) read.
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

// What one parse has read, nested records included.
struct ModelReadCounters {
    std::uint64_t records = 0;
    std::uint64_t values = 0;  // ids, part words and part values
};

// The record at `offset`. Nested records may point back at their own table and parts may share
// their lists, so a parse reads at most (bytes ÷ 40) records and (bytes ÷ 4) values in all, at
// most 16 levels deep; beyond any of them it fails ("more nested model records than the data
// can hold", "model records read more values than the data can hold").
Result<ModelPrototype, Report> parse_model(ByteSpan data, std::uint64_t offset,
                                           ModelReadCounters* counters = nullptr);

}  // namespace hullkit
