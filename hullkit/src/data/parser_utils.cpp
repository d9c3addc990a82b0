/*
 * Little-endian numbers and text are decoded here from untrusted-length buffers, with every range
 * tested before its bytes are loaded. The load functions take a bare pointer and check nothing, so
 * their callers prove the range first: the cursor readers by the bytes remaining, the
 * packed-string reader through fits. Position sums go through checked_add, whose empty result
 * callers turn into a failure or into the largest offset. Short reads become a ReadFailure, which
 * render turns into the text that a ParseError carries.
 */
#include "data/parser_utils.hpp"

#include <algorithm>
#include <cstring>

#include "data/utf8.hpp"

namespace hullkit {

ReadFailure recoverable_failure() {
    return ReadFailure{ReadFailure::Kind::Recoverable, {}, {}};
}

ReadFailure fatal_failure() {
    return ReadFailure{ReadFailure::Kind::Fatal, {}, {}};
}

// Labels keep their order and the cause comes last: labels "header" and "count" with cause "eof"
// give "header > count (cause: eof)". A cause without labels has no leading space.
std::string describe(const FailureContext& context) {
    if (context.labels.empty() && !context.cause) return "(no context)";
    std::string out;
    for (const auto& label : context.labels) {
        if (!out.empty()) out += " > ";
        out += label;
    }
    if (context.cause) {
        if (!out.empty()) out += ' ';
        out += "(cause: " + *context.cause + ")";
    }
    return out;
}

std::string render(const ReadFailure& failure) {
    switch (failure.kind) {
        case ReadFailure::Kind::Incomplete:
            if (failure.needed) {
                return "Parsing requires " + std::to_string(*failure.needed) + " more data";
            }
            return "Parsing requires more data";
        case ReadFailure::Kind::Recoverable:
            return "Parsing Error: " + describe(failure.context);
        case ReadFailure::Kind::Fatal:
            return "Parsing Failure: " + describe(failure.context);
    }
    return {};
}

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
    return sum;
}

std::string short_read_text() {
    return render(recoverable_failure());
}

// A start past the end leaves no room, and the result is then zero. With count 100, start 10, size
// 50 and records of 16 bytes, 40 bytes are left and the result is 2. The record size must not be
// zero, since it is the divisor.
std::size_t capped_count(std::uint64_t count, std::uint64_t start, std::uint64_t size,
                         std::uint64_t record_size) {
    const std::uint64_t rest = start < size ? size - start : 0;
    return static_cast<std::size_t>(std::min(count, rest / record_size));
}

std::uint64_t add_or_max(std::uint64_t a, std::uint64_t b) {
    return checked_add(a, b).value_or(UINT64_MAX);
}

std::uint64_t mul_or_max(std::uint64_t a, std::uint64_t b) {
    // Dividing the limit tests for overflow before the product can wrap; the test for zero keeps
    // the division defined.
    if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
    return a * b;
}

bool fits(std::uint64_t start, std::uint64_t length, std::uint64_t size) {
    // Subtracting instead of adding start and length avoids a wrapped sum; the first test keeps
    // the subtraction from going below zero.
    return start <= size && length <= size - start;
}

std::uint16_t load_u16_le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

float load_f32_le(const std::uint8_t* p) {
    const std::uint32_t bits = load_u32_le(p);
    float value;
    static_assert(sizeof value == sizeof bits);
    // Copying the bits reinterprets them as a float without breaking the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t load_u32_le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t load_u64_le(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(load_u32_le(p)) |
           static_cast<std::uint64_t>(load_u32_le(p + 4)) << 32;
}

namespace {

// The next sizeof(T) bytes through `load`, moving the cursor past them.
template <class T, T (*load)(const std::uint8_t*)>
Result<T, ReadFailure> read_le(ByteCursor& cursor) {
    // Testing before the load keeps the read in bounds and leaves the cursor untouched on failure.
    if (cursor.remaining() < sizeof(T)) return fail(recoverable_failure());
    const T value = load(cursor.rest.data());
    cursor.rest = cursor.rest.subspan(sizeof(T));
    cursor.position += sizeof(T);
    return value;
}

}  // namespace

Result<std::uint32_t, ReadFailure> read_u32_le(ByteCursor& cursor) {
    return read_le<std::uint32_t, load_u32_le>(cursor);
}

Result<std::uint64_t, ReadFailure> read_u64_le(ByteCursor& cursor) {
    return read_le<std::uint64_t, load_u64_le>(cursor);
}

Result<std::string, ParseError> read_packed_string(ByteSpan data, std::uint64_t offset) {
    if (!fits(offset, 16, data.size())) {
        return fail(ParseError{ParseError::Malformed{offset, render(recoverable_failure())}});
    }
    const std::uint32_t length = load_u32_le(data.data() + offset);
    // An empty text returns before its position is looked at, so that position may hold any value.
    if (length == 0) return std::string();
    // The position counts from the field itself: a field at 0x20 with position 0x10 and length 5
    // covers 0x30 up to, but not including, 0x35.
    const auto start = checked_add(offset, load_u64_le(data.data() + offset + 8));
    const auto end = start ? checked_add(*start, length) : std::nullopt;
    if (!end || *end > data.size()) {
        // If the start overflowed, the field's own offset is reported; an end that does not fit is
        // reported as the largest offset.
        return fail(ParseError{ParseError::PackedStringOutOfBounds{
            start.value_or(offset), end.value_or(UINT64_MAX), data.size()}});
    }
    auto text = as_text(data.subspan(*start, length));
    // The length is not zero here, so there is a last byte to look at.
    if (text.back() == '\0') text.remove_suffix(1);
    return utf8_lossy(text);
}

Result<std::string, std::string> read_null_terminated(ByteSpan data, std::uint64_t start) {
    if (start >= data.size()) return std::string();
    const auto rest = as_text(data.subspan(start));
    // Without a zero byte, find gives npos and substr keeps the whole rest.
    const auto text = rest.substr(0, rest.find('\0'));
    if (!is_valid_utf8(text)) return fail(std::string("invalid UTF-8 in null-terminated string"));
    return std::string(text);
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // This tests value * 10 + digit against the limit without computing it. After
        // 1844674407370955161 a final 5 still fits, while a final 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace hullkit
