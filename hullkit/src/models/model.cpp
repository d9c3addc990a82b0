/*
 * Reads one model record and, by recursion, the records nested in it. parse_model derives a budget
 * from the data's size and passes it by reference through each parse_record call, so the whole
 * tree draws on the same allowance. A list is checked against the data, charged to the budget and
 * only then copied, because read_values itself checks nothing. Stored offsets count from the
 * record or part that holds them, not from the start of the data.
 */
#include "models/model.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace hullkit {

namespace {

Report too_short(std::uint64_t offset, std::uint64_t need, std::uint64_t have,
                 std::source_location where = std::source_location::current()) {
    return Report(ModelError{DataTooShort{offset, need, have}}, where);
}

// How many more records and values one call of parse_model may read, nested ones included.
struct ModelBudget {
    // Shrinks while `spent` grows: the first two fields decide when to stop, the last is what the
    // caller is told.
    std::uint64_t records_left = 0;
    std::uint64_t values_left = 0;
    ModelReadCounters spent;
};

// Takes `count` values from the budget: the failure, or nothing when they fit.
std::optional<Report> take_values(ModelBudget& budget, std::uint64_t count) {
    // Compared before subtracting, so the unsigned remainder cannot wrap; a refused request leaves
    // the budget as it was.
    if (count > budget.values_left)
        return Report(std::string("model records read more values than the data can hold"));
    budget.values_left -= count;
    budget.spent.values += count;
    return std::nullopt;
}

// The table of `count` items of `width` bytes at `position`, checked as a whole: the failure,
// or nothing when it fits.
std::optional<Report> check_table(ByteSpan data, std::uint64_t position, std::uint64_t count,
                                  std::uint64_t width) {
    // A product too large for 64 bits becomes the largest value and so fails the check instead of
    // wrapping to a small one.
    const std::uint64_t need = mul_or_max(count, width);
    if (!fits(position, need, data.size())) return too_short(position, need, data.size());
    return std::nullopt;
}

// For 4-byte and 8-byte integers only: any other size would take the 8-byte branch. The caller
// must have run check_table on the same range.
template <class T>
std::vector<T> read_values(ByteSpan data, std::uint64_t position, std::uint64_t count) {
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(count));  // checked against the data before
    for (std::uint64_t i = 0; i < count; ++i) {
        if constexpr (sizeof(T) == 4)
            out.push_back(load_u32_le(data.data() + position + 4 * i));
        else
            out.push_back(load_u64_le(data.data() + position + 8 * i));
    }
    return out;
}

Result<ModelPrototype, Report> parse_record(ByteSpan data, std::uint64_t offset, int depth,
                                            ModelBudget& budget) {
    // The outer record is depth 0, so a record at depth 16 is still read and one at depth 17
    // fails.
    if (depth > kMaxModelNesting)
        return fail(Report(std::string("model records nested deeper than ") +
                           std::to_string(kMaxModelNesting) + " levels"));
    if (budget.records_left == 0)
        return fail(Report(std::string("more nested model records than the data can hold")));
    // Charged before the record is checked against the data, so a record that turns out not to fit
    // is still counted in `spent`.
    --budget.records_left;
    ++budget.spent.records;
    if (!fits(offset, kModelRecordSize, data.size()))
        return fail(too_short(offset, kModelRecordSize, data.size()));

    const std::uint8_t* record = data.data() + offset;
    ModelPrototype model;
    model.visualResourceId = load_u64_le(record);
    // The three counts are single bytes, so each list of a record has at most 255 items.
    const std::uint8_t id_count = record[0x08];
    model.value = record[0x09];
    const std::uint8_t nested_count = record[0x0A];
    const std::uint8_t part_count = record[0x0B];
    // The three list offsets are relative to this record, so a nested record's lists are found
    // from its own position and not from the outer one's.
    const std::uint64_t ids = add_or_max(offset, load_u64_le(record + 0x10));
    const std::uint64_t nested = add_or_max(offset, load_u64_le(record + 0x18));
    const std::uint64_t parts = add_or_max(offset, load_u64_le(record + 0x20));

    if (auto failure = check_table(data, ids, id_count, 8)) return fail(std::move(*failure));
    if (auto failure = take_values(budget, id_count)) return fail(std::move(*failure));
    model.ids = read_values<std::uint64_t>(data, ids, id_count);

    if (auto failure = check_table(data, nested, nested_count, kModelRecordSize))
        return fail(std::move(*failure));
    model.nested.reserve(nested_count);
    for (std::uint64_t i = 0; i < nested_count; ++i) {
        // Nested records are read depth first. One that points back at its own table recurses
        // until the depth or the budget stops it, and that failure passes up through every level.
        auto inner = parse_record(data, nested + kModelRecordSize * i, depth + 1, budget);
        if (!inner) return fail(std::move(inner).error());
        model.nested.push_back(std::move(inner).value());
    }

    if (auto failure = check_table(data, parts, part_count, kModelPartSize))
        return fail(std::move(*failure));
    model.parts.reserve(part_count);
    for (std::uint64_t i = 0; i < part_count; ++i) {
        const std::uint64_t item = parts + kModelPartSize * i;
        if (!fits(item, kModelPartSize, data.size()))
            return fail(too_short(item, kModelPartSize, data.size()));
        const std::uint8_t* p = data.data() + item;
        ModelPart part;
        part.first = load_u32_le(p);
        part.second = load_u32_le(p + 4);
        // Read as signed: a stored 0xFFFFFFFF becomes -1 and counts as an empty part.
        const auto count = static_cast<std::int32_t>(load_u32_le(p + 8));
        // With a count of zero or less both lists stay empty and their offsets are not looked at.
        if (count > 0) {
            // Relative to the part, not to the record that holds it.
            const std::uint64_t words = add_or_max(item, load_u64_le(p + 0x10));
            if (auto failure = check_table(data, words, count, 4)) return fail(std::move(*failure));
            // Pays for both lists at once, since they share one count: 100 costs 200 values.
            // Widening before doubling keeps a large count from overflowing 32 bits.
            if (auto failure = take_values(budget, 2 * static_cast<std::uint64_t>(count)))
                return fail(std::move(*failure));
            part.words = read_values<std::uint32_t>(data, words, count);
            const std::uint64_t values = add_or_max(item, load_u64_le(p + 0x18));
            if (auto failure = check_table(data, values, count, 8))
                return fail(std::move(*failure));
            part.values = read_values<std::uint64_t>(data, values, count);
        }
        model.parts.push_back(std::move(part));
    }
    return model;
}

}  // namespace

Result<ModelPrototype, Report> parse_model(ByteSpan data, std::uint64_t offset,
                                           ModelReadCounters* counters) {
    // Data of 400 bytes allows 10 records and 100 values. The minimum of one record lets data
    // shorter than 40 bytes reach the bounds check, which reports it as too short instead of over
    // budget.
    ModelBudget budget{
        std::max<std::uint64_t>(data.size() / kModelRecordSize, 1), data.size() / 4, {}};
    auto model = parse_record(data, offset, 0, budget);
    // Filled in on failure too, with what had been spent up to then.
    if (counters != nullptr) *counters = budget.spent;
    return model;
}

}  // namespace hullkit
