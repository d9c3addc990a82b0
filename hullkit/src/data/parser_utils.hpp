// Byte readers shared by the binary readers of game files: a cursor over unread bytes,
// little-endian numbers, packed strings (a 16-byte field pointing at the text) and
// zero-terminated names. Positions are 64-bit and every sum of positions is checked: a sum
// that does not fit lies beyond the end of any data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/errors.hpp"
#include "error/result.hpp"

namespace hullkit {

using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view as_text(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The bytes a reader has not consumed yet, and where they start in the whole buffer.
struct ByteCursor {
    ByteSpan rest;
    std::uint64_t position = 0;

    explicit ByteCursor(ByteSpan data, std::uint64_t start = 0) : rest(data), position(start) {}
    std::size_t remaining() const { return rest.size(); }
};

// Where a byte reader was when it failed: labels and an optional cause.
struct FailureContext {
    std::vector<std::string> labels;
    std::optional<std::string> cause;
};

// What a byte reader returns when the data does not serve it.
struct ReadFailure {
    enum class Kind {
        Incomplete,   // the input ended; `needed` more bytes would do, when known
        Recoverable,  // the usual failure of a read that found too few bytes
        Fatal,        // must not be retried (a wrong magic number)
    };
    Kind kind = Kind::Recoverable;
    std::optional<std::uint64_t> needed;
    FailureContext context;
};

ReadFailure recoverable_failure();
ReadFailure fatal_failure();

// "(no context)" for an empty context; otherwise the labels and the cause.
std::string describe(const FailureContext& context);
// "Parsing requires more data", "Parsing requires N more data",
// "Parsing Error: <context>", "Parsing Failure: <context>".
std::string render(const ReadFailure& failure);

// An unsigned decimal text: an optional "+", then one or more ASCII digits and nothing else,
// within 64 bits. Build folder names, armour keys and the sizes of entity definitions.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// a + b, or nothing when the sum does not fit in 64 bits.
std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b);
// The text of a read that found too few bytes, without context: "Parsing Error: (no context)".
std::string short_read_text();

// How many of `count` records of `record_size` bytes fit between `start` and the end of data
// of `size` bytes: what a list made from a count in the file may reserve.
std::size_t capped_count(std::uint64_t count, std::uint64_t start, std::uint64_t size,
                         std::uint64_t record_size);

// a + b and a × b, or the largest offset when the result does not fit: an offset that
// overflows lies beyond any data, and is reported as such rather than wrapped back into it.
std::uint64_t add_or_max(std::uint64_t a, std::uint64_t b);
std::uint64_t mul_or_max(std::uint64_t a, std::uint64_t b);
// True when `length` bytes from `start` lie within data of `size` bytes.
bool fits(std::uint64_t start, std::uint64_t length, std::uint64_t size);

std::uint16_t load_u16_le(const std::uint8_t* p);
std::uint32_t load_u32_le(const std::uint8_t* p);
float load_f32_le(const std::uint8_t* p);
std::uint64_t load_u64_le(const std::uint8_t* p);

// The next 4 (8) bytes as a little-endian number, advancing the cursor; with fewer bytes left,
// a recoverable failure with an empty context and the cursor unchanged.
Result<std::uint32_t, ReadFailure> read_u32_le(ByteCursor& cursor);
Result<std::uint64_t, ReadFailure> read_u64_le(ByteCursor& cursor);

// The text of the 16-byte packed-string field at `offset`: u32 length, 4 unread bytes, u64
// position of the text relative to the field. A zero length is the empty text; one trailing
// zero byte is dropped; invalid UTF-8 becomes U+FFFD.
Result<std::string, ParseError> read_packed_string(ByteSpan data, std::uint64_t offset);

// The bytes from `start` up to the first zero byte or the end of the data, as UTF-8 text; the
// failure text is "invalid UTF-8 in null-terminated string". A start at or past the end gives
// the empty text.
Result<std::string, std::string> read_null_terminated(ByteSpan data, std::uint64_t start);

}  // namespace hullkit
