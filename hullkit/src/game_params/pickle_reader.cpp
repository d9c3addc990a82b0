/*
 * Rebuilds a Python object tree from a pickle stream without running any Python: a loop reads one
 * opcode at a time and works on a value stack, a stack of marks and a memo, as Python's own
 * unpickler does. Classes are kept as names and their instances as plain object nodes, apart from
 * a few builtins turned into values. Arguments come through a PickleFeed, and what must last is
 * copied into the PickleTree's arena. Dicts are sealed into key order when something takes them,
 * and those that grow later are sealed again after STOP. Any failure throws PickleReadStop, which
 * the two read functions at the end turn into a returned error.
 */
#include "game_params/pickle_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/utf8.hpp"
#include "game_params/tree_memory.hpp"

// Sections: text forms of protocol 0 · the reader. The byte feeds are in pickle_feed.

namespace hullkit {

namespace {

// For failures of the opcode machine. Most callers pass the offset of the opcode being read, not
// of the byte in its argument where things went wrong.
[[noreturn]] void stop_eval(std::uint64_t offset, std::string description) {
    throw PickleReadStop{{PickleError::Eval{offset, std::move(description)}}};
}
// For bytes that were read but hold no acceptable value, and for limits on the tree; it has no
// offset field, so a caller that wants a position puts it in the text.
[[noreturn]] void stop_decoding(std::string description) {
    throw PickleReadStop{{PickleError::Decoding{std::move(description)}}};
}

// --- Text forms of protocol 0 -----------------------------------------------------------------

// Python's own limit on the digits of an integer text; it also keeps the conversion cheap.
constexpr std::size_t kMaxIntegerDigits = 4300;

// A decimal integer line ("-12", "+7"; LONG may end in "L").
PickleValue parse_integer_text(PickleTree& tree, std::string_view text, bool long_form) {
    // One suffix is dropped, before the sign and digit checks, so "12L" reads as 12 while "12LL"
    // still fails on the letter left over.
    if (long_form && !text.empty() && text.back() == 'L') text.remove_suffix(1);
    bool negative = false;
    // At most one sign is taken off. In "+-5" the minus is left among the digits and refused, and
    // a lone "-" leaves an empty text, refused too.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        stop_decoding("invalid integer text");
    }
    // Counts digits alone, leading zeros included, since the sign and the "L" are gone by now. It
    // has to come before the conversion, whose cost it bounds.
    if (text.size() > kMaxIntegerDigits) stop_decoding("integer text too long");
    // A minus is put back for the conversion and a plus is left off: "+7" goes in as "7", "-12" as
    // "-12".
    return tree.integer_from_bytes(big_int_from_decimal((negative ? "-" : "") + std::string(text)));
}

double parse_float_text(std::string_view text) {
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a leading minus but no plus, which Python's float() allows, so the
    // plus is stepped over here.
    if (first != last && *first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Python's float() turns an overflow into an infinity of the text's sign.
        return text.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    // The whole line must be used up: for "1.5x" the parse succeeds but ptr stands at the "x", so
    // the text is refused. An empty line fails through ec.
    if (ec != std::errc() || ptr != last) stop_decoding("invalid float text");
    return value;
}

// The value of one hex digit in either case ('c' and 'C' give 12), or -1 for any other character,
// so callers test for a negative result before they combine digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of a Python-2 string literal: quoted with ' or ", backslash escapes.
std::string unquote_string(std::string_view line) {
    // The length test comes first: a line of a single quote character would otherwise count as its
    // own opening and closing quote, and the substr below would get a length that wrapped around.
    if (line.size() < 2 || (line.front() != '\'' && line.front() != '"') ||
        line.back() != line.front()) {
        stop_decoding("the STRING opcode argument must be quoted");
    }
    line = line.substr(1, line.size() - 2);
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash in the last place has nothing to escape and is kept as it stands; this test
        // also keeps the read of line[++i] inside the line.
        if (c != '\\' || i + 1 == line.size()) {
            out += c;
            continue;
        }
        const char e = line[++i];
        switch (e) {
            case '\n':
                break;
            case '\\':
            case '\'':
            case '"':
                out += e;
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'x': {
                // Each digit's place is checked against the end before it is read, so a cut-off
                // escape turns into -1 and takes the same error as a wrong digit. For \x41 the
                // digits are 4 and 1, giving 4 * 16 + 1 = 65, the letter A.
                const int high = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
                const int low = i + 2 < line.size() ? hex_digit(line[i + 2]) : -1;
                if (high < 0 || low < 0) stop_decoding("invalid \\x escape in STRING");
                out += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's own ++i then steps to the character after them.
                i += 2;
                break;
            }
            default:
                // Octal escapes take one to three digits and stop early at the first character
                // that is not one. \101 runs 1, then 8, then 65, the letter A. Three digits can
                // reach 511 (\777), so the low byte is kept, here 255.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int n = 0;
                         n < 2 && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '7';
                         ++n)
                        value = value * 8 + (line[++i] - '0');
                    out += static_cast<char>(value & 0xFF);
                } else {
                    // An unknown escape keeps its backslash, as in Python: \q stays two
                    // characters.
                    out += '\\';
                    out += e;
                }
        }
    }
    return out;
}

// raw-unicode-escape: \uXXXX and \UXXXXXXXX escapes, every other byte a Latin-1 character.
std::string decode_raw_unicode(std::string_view line) {
    std::string out;
    // A starting size and no bound: a Latin-1 byte from 0x80 up takes two bytes in UTF-8, so the
    // text can grow beyond the line's length.
    out.reserve(line.size());
    std::uint32_t pending_high = 0;  // a high surrogate waiting for its low half
    // Takes one code unit at a time and joins surrogate pairs, since UTF-8 has no form for the
    // halves. With D83D waiting and DE00 arriving: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    auto put = [&](std::uint32_t code_point) {
        if (pending_high != 0) {
            if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((pending_high - 0xD800) << 10) + (code_point - 0xDC00));
                pending_high = 0;
                return;
            }
            // A waiting high half must be followed directly by its low half; any other character
            // in between, plain or escaped, ends the read.
            stop_decoding("lone surrogate in UNICODE text");
        }
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            pending_high = code_point;
            return;
        }
        if (!append_utf8(out, code_point)) stop_decoding("invalid code point in UNICODE text");
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash before anything but u or U falls to the else branch and is kept as an
        // ordinary character, so \n here stays a backslash and an n, unlike in unquote_string.
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == 'u' || line[i + 1] == 'U')) {
            const std::size_t digits = line[i + 1] == 'u' ? 4 : 8;
            // Checks that all the digits lie inside the line, so the loop below can index without
            // a test of its own.
            if (i + 2 + digits > line.size()) stop_decoding("truncated \\u escape in UNICODE");
            std::uint32_t value = 0;
            for (std::size_t k = 0; k < digits; ++k) {
                const int digit = hex_digit(line[i + 2 + k]);
                if (digit < 0) stop_decoding("invalid \\u escape in UNICODE");
                value = value * 16 + static_cast<std::uint32_t>(digit);
            }
            put(value);
            i += 1 + digits;
        } else {
            put(static_cast<std::uint8_t>(c));
        }
    }
    // A high half at the very end never meets the check inside put, so it is caught here rather
    // than dropped without notice.
    if (pending_high != 0) stop_decoding("lone surrogate in UNICODE text");
    return out;
}

// --- The reader -------------------------------------------------------------------------------

namespace op {
// These byte values are fixed by the pickle format and are what the switch in Reader::step
// compares with. Several differ only in letter case, such as 'b' for BUILD and 'B' for BINBYTES.
constexpr std::uint8_t kMark = '(';
constexpr std::uint8_t kStop = '.';
constexpr std::uint8_t kPop = '0';
constexpr std::uint8_t kPopMark = '1';
constexpr std::uint8_t kDup = '2';
constexpr std::uint8_t kFloat = 'F';
constexpr std::uint8_t kInt = 'I';
constexpr std::uint8_t kBinInt = 'J';
constexpr std::uint8_t kBinInt1 = 'K';
constexpr std::uint8_t kLong = 'L';
constexpr std::uint8_t kBinInt2 = 'M';
constexpr std::uint8_t kNone = 'N';
constexpr std::uint8_t kPersId = 'P';
constexpr std::uint8_t kBinPersId = 'Q';
constexpr std::uint8_t kReduce = 'R';
constexpr std::uint8_t kString = 'S';
constexpr std::uint8_t kBinString = 'T';
constexpr std::uint8_t kShortBinString = 'U';
constexpr std::uint8_t kUnicode = 'V';
constexpr std::uint8_t kBinUnicode = 'X';
constexpr std::uint8_t kAppend = 'a';
constexpr std::uint8_t kBuild = 'b';
constexpr std::uint8_t kGlobal = 'c';
constexpr std::uint8_t kDict = 'd';
constexpr std::uint8_t kEmptyDict = '}';
constexpr std::uint8_t kAppends = 'e';
constexpr std::uint8_t kGet = 'g';
constexpr std::uint8_t kBinGet = 'h';
constexpr std::uint8_t kInst = 'i';
constexpr std::uint8_t kLongBinGet = 'j';
constexpr std::uint8_t kList = 'l';
constexpr std::uint8_t kEmptyList = ']';
constexpr std::uint8_t kObj = 'o';
constexpr std::uint8_t kPut = 'p';
constexpr std::uint8_t kBinPut = 'q';
constexpr std::uint8_t kLongBinPut = 'r';
constexpr std::uint8_t kSetItem = 's';
constexpr std::uint8_t kTuple = 't';
constexpr std::uint8_t kEmptyTuple = ')';
constexpr std::uint8_t kSetItems = 'u';
constexpr std::uint8_t kBinFloat = 'G';
constexpr std::uint8_t kProto = 0x80;
constexpr std::uint8_t kNewObj = 0x81;
constexpr std::uint8_t kExt1 = 0x82;
constexpr std::uint8_t kExt2 = 0x83;
constexpr std::uint8_t kExt4 = 0x84;
// The three short tuple opcodes must keep consecutive values: step works out the item count by
// subtracting kTuple1 from the code.
constexpr std::uint8_t kTuple1 = 0x85;
constexpr std::uint8_t kTuple2 = 0x86;
constexpr std::uint8_t kTuple3 = 0x87;
constexpr std::uint8_t kNewTrue = 0x88;
constexpr std::uint8_t kNewFalse = 0x89;
constexpr std::uint8_t kLong1 = 0x8a;
constexpr std::uint8_t kLong4 = 0x8b;
constexpr std::uint8_t kBinBytes = 'B';
constexpr std::uint8_t kShortBinBytes = 'C';
constexpr std::uint8_t kShortBinUnicode = 0x8c;
constexpr std::uint8_t kBinUnicode8 = 0x8d;
constexpr std::uint8_t kBinBytes8 = 0x8e;
constexpr std::uint8_t kEmptySet = 0x8f;
constexpr std::uint8_t kAddItems = 0x90;
constexpr std::uint8_t kFrozenSet = 0x91;
constexpr std::uint8_t kNewObjEx = 0x92;
constexpr std::uint8_t kStackGlobal = 0x93;
constexpr std::uint8_t kMemoize = 0x94;
constexpr std::uint8_t kFrame = 0x95;
constexpr std::uint8_t kByteArray8 = 0x96;
constexpr std::uint8_t kNextBuffer = 0x97;
constexpr std::uint8_t kReadOnlyBuffer = 0x98;
}  // namespace op

// Compared with the number a PROTO opcode carries. Protocol 5 is the one that brought in
// BYTEARRAY8 and the two out-of-band buffer opcodes.
constexpr int kHighestProtocol = 5;

// Memo ids up to this far beyond the ids in use live in a table; sparser ones in a map, so a
// large id read from the data reserves nothing.
constexpr std::uint64_t kDenseMemoSlack = 4096;

// The table grows by chunks, so what it holds never moves: protocol 2 memoizes nearly every
// text and container, a million entries for the game's file. A chunk's values fill one large
// page; its memory comes zeroed (a zero value is none), so a chunk is never cleared by hand.
// The first chunk stays on small pages: a small pickle touches only the few it uses.
constexpr std::size_t kMemoChunk = kLargePageBytes / sizeof(PickleValue);
class MemoChunk {
  public:
    // Both blocks have to start zeroed: a zero flag means the slot was never stored. The flags
    // take one byte per slot and stay on small pages in every chunk, while the values move to
    // large pages after the first.
    explicit MemoChunk(bool first)
        : values_(MemoryBlock::allocate(kMemoChunk * sizeof(PickleValue), MemoryBlock::Fill::Zero,
                                        !first)),
          set_(MemoryBlock::allocate(kMemoChunk, MemoryBlock::Fill::Zero, false)) {}

    // The zeroed memory is used as PickleValues directly, with no constructor run over it, so this
    // rests on all-zero bytes being a valid none.
    PickleValue* values() { return reinterpret_cast<PickleValue*>(values_.data()); }
    // One flag per slot, set once a value is stored. It tells a memoized None from a slot nobody
    // wrote, which look the same among the values.
    std::uint8_t* set() { return reinterpret_cast<std::uint8_t*>(set_.data()); }

  private:
    MemoryBlock values_;
    MemoryBlock set_;
};

// The reader's stack: a vector's interface without its checks and calls on the hot path, since
// nearly every opcode pushes or pops. It only ever shrinks by `resize`.
class ValueStack {
  public:
    std::size_t size() const { return size_; }
    // Takes the value by copy, so pushing an element of this same stack works even when grow moves
    // the storage.
    [[gnu::always_inline]] void push_back(PickleValue value) {
        if (size_ == storage_.size()) grow();
        storage_[size_++] = value;
    }
    // Neither this nor back() tests for an empty stack, where size_ would wrap around; Reader::pop
    // and Reader::top compare with base() before they call them.
    void pop_back() { --size_; }
    PickleValue& back() { return storage_[size_ - 1]; }
    PickleValue& operator[](std::size_t i) { return storage_[i]; }
    // Must not be given more than the current size: the slots above size_ still hold values popped
    // earlier, which would come back to life.
    void resize(std::size_t smaller) { size_ = smaller; }
    // The span points into storage_, so a push that grows the stack leaves it dangling. Callers
    // finish with the items, then shrink the stack, then push the result.
    std::span<const PickleValue> from(std::size_t first) const {
        return {storage_.data() + first, size_ - first};
    }

  private:
    // The first push makes 64 slots, and each later growth doubles them to 128, 256 and so on.
    void grow() { storage_.resize(std::max<std::size_t>(64, storage_.size() * 2)); }

    // Its size is the room available, not the number of items; that is size_.
    std::vector<PickleValue> storage_;
    std::size_t size_ = 0;
};

// Python 2 and Python 3 name the same module differently, and a pickle can carry either name.
bool is_builtins(std::string_view module) {
    return module == "__builtin__" || module == "builtins";
}

// Holds the state of one read and is meant for a single run(). The feed, tree and counters belong
// to the caller and must outlive it.
class Reader {
  public:
    Reader(PickleFeed& feed, PickleTree& tree, PickleReadCounters& counters)
        : in_(feed), tree_(tree), counters_(counters) {}

    void run() {
        for (;;) {
            // A stream that ends before STOP is reported at the place where the next opcode should
            // have stood, since at_ still names the previous one.
            if (in_.pos == in_.end && !in_.fill(1)) truncated(in_.offset());
            // Taken before the opcode byte is consumed, so errors during the step name the opcode
            // itself. A step may read many argument bytes, but at_ stays put.
            at_ = in_.offset();
            const std::uint8_t code = *in_.pos++;
            if (code == op::kStop) break;
            step(code);
        }
        // The result is the top of the stack, and anything left beneath it is ignored. If a mark
        // is still open with nothing above it, pop stops the read.
        const PickleValue root = pop();
        tree_.seal(root);
        // These dicts took in pairs after they were sealed, or are the states of objects that had
        // items set. One dict may be listed more than once. This has to wait for the end, as any
        // later opcode could still add to them.
        for (const PickleValue dict : reopened_)
            tree_.seal(dict);
        tree_.set_root(root);
        // The call to fill does more than look for extra bytes: it takes the feed to its end, so a
        // stream that fails after the STOP opcode throws here instead of passing as a good read.
        if (in_.available() > 0 || in_.fill(1)) stop_decoding("trailing bytes found");
    }

  private:
    [[noreturn]] void truncated(std::uint64_t offset) {
        stop_eval(offset, "pickle data was truncated");
    }

    // --- Reading the opcode arguments ---

    [[gnu::always_inline]] const std::uint8_t* take(std::size_t n) {
        // Callers ask for at most 255 bytes (LONG1), far below what one fill promises. The pointer
        // lasts until the next fill, so it has to be used before anything else is read.
        if (in_.available() < n && !in_.fill(n)) truncated(at_);
        const std::uint8_t* p = in_.pos;
        in_.pos += n;
        return p;
    }
    [[gnu::always_inline]] std::uint8_t u8() { return *take(1); }
    [[gnu::always_inline]] std::uint32_t u16() {
        const auto* p = take(2);
        return p[0] | (p[1] << 8);
    }
    [[gnu::always_inline]] std::uint32_t u32() {
        const auto* p = take(4);
        // Little-endian. Each byte is widened before the shift, because a byte of 0x80 or more
        // shifted by 24 would not fit a signed int.
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }
    std::uint64_t u64() {
        // The low half is read in a statement of its own: within one expression C++ would not fix
        // which u32() call runs first, and the halves could swap.
        const std::uint64_t low = u32();
        return low | (std::uint64_t{u32()} << 32);
    }

    // `n` bytes copied into the arena. Bytes are copied as they arrive, so a length the data
    // does not hold fails at its end rather than reserving memory first.
    [[gnu::always_inline]] std::string_view chars(std::uint64_t n) {
        // Refuses an impossible length up front, before it is narrowed to size_t or asked of the
        // feed.
        if (n > kMaxPickleStreamBytes) truncated(at_);
        // The size is tested again after the fill because a feed promises no more than
        // kPickleFeedMaxWant bytes in a row. If the bytes do not all lie together, the loop below
        // gathers them, or finds that the stream is too short.
        if (in_.available() >= n ||
            (in_.fill(static_cast<std::size_t>(n)) && in_.available() >= n)) {
            char* out = tree_.allocate_chars(static_cast<std::size_t>(n));
            if (n > 0) std::memcpy(out, in_.pos, static_cast<std::size_t>(n));
            in_.pos += n;
            return {out, static_cast<std::size_t>(n)};
        }
        std::string long_text;
        // Each round takes what the feed has, up to what is still missing. With 256 KiB ready at a
        // time, a text of 600 KiB arrives as 256, 256 and 88. The arena gets its copy once the
        // text is complete.
        while (long_text.size() < n) {
            if (in_.available() == 0 && !in_.fill(1)) truncated(at_);
            const std::size_t piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(in_.available(), n - long_text.size()));
            long_text.append(reinterpret_cast<const char*>(in_.pos), piece);
            in_.pos += piece;
        }
        char* out = tree_.allocate_chars(long_text.size());
        std::memcpy(out, long_text.data(), long_text.size());
        return {out, long_text.size()};
    }

    // One line without its "\n", in a buffer of the reader's.
    std::string_view line() {
        // The view returned lasts until the next call, which clears this buffer. GLOBAL and INST
        // therefore copy the module name before they read the class name.
        line_.clear();
        for (;;) {
            if (in_.available() == 0 && !in_.fill(1)) truncated(at_);
            // The search covers the bytes at hand, so a line may be put together from several
            // fills; until the newline turns up, each round appends all it has and asks for more.
            const auto* newline =
                static_cast<const std::uint8_t*>(std::memchr(in_.pos, '\n', in_.available()));
            const auto* stop = newline != nullptr ? newline : in_.end;
            line_.append(reinterpret_cast<const char*>(in_.pos),
                         static_cast<std::size_t>(stop - in_.pos));
            in_.pos = stop;
            if (newline != nullptr) {
                // Steps over the newline so the next opcode starts after it.
                ++in_.pos;
                return line_;
            }
        }
    }

    // Callers pass characters that already lie in the arena, not the feed's bytes or the line
    // buffer, both of which change as reading goes on.
    PickleValue text_value(std::string_view utf8) {
        if (!is_valid_utf8(utf8)) stop_decoding("invalid UTF-8 in a text");
        return tree_.text_at(utf8.data(), static_cast<std::uint32_t>(utf8.size()));
    }
    PickleValue bytes_value(std::string_view bytes) {
        return tree_.bytes_at(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    // Python-2 strings: text when they hold UTF-8, bytes otherwise.
    PickleValue string_value(std::string_view bytes) {
        // Decided string by string, so one pickle can give both kinds: "abc" becomes text, while a
        // lone 0xFF byte becomes bytes.
        if (is_valid_utf8(bytes)) {
            return tree_.text_at(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        return bytes_value(bytes);
    }
    std::string_view line_text() {
        // The view returned is the line buffer's, with the same short life as that of line().
        const std::string_view text = line();
        if (!is_valid_utf8(text)) stop_decoding("invalid UTF-8 in a module or class name");
        return text;
    }

    // --- The stack ---

    std::size_t base() const { return marks_.empty() ? 0 : marks_.back(); }
    [[gnu::always_inline]] void push(PickleValue value) { stack_.push_back(value); }
    [[gnu::always_inline]] PickleValue pop() {
        // Items below the innermost mark are out of reach. With five values and a mark at 3, two
        // pops succeed and a third stops the read although three values remain.
        if (stack_.size() <= base()) stop_eval(at_, "unpickling stack underflow");
        const PickleValue value = stack_.back();
        stack_.pop_back();
        return value;
    }
    [[gnu::always_inline]] PickleValue& top() {
        if (stack_.size() <= base()) stop_eval(at_, "unpickling stack underflow");
        return stack_.back();
    }
    // Where the innermost mark stood; the caller takes the items above it and shrinks the stack.
    std::size_t pop_mark() {
        // The result is the stack size at the time of the mark, so it is also the index of the
        // first item above it. Once the mark is gone, base() refers to the enclosing one.
        if (marks_.empty()) stop_eval(at_, "could not find MARK");
        const std::size_t mark = marks_.back();
        marks_.pop_back();
        return mark;
    }
    std::span<const PickleValue> items_from(std::size_t mark) const { return stack_.from(mark); }

    // Works on the depth the tree reports for a value, so no container has to be walked. It runs
    // after the change is made, and a failure ends the whole read.
    void check_depth(std::uint32_t depth) {
        if (depth > kMaxPickleNesting) {
            stop_decoding(
                fmt::format("containers nested deeper than {} levels", kMaxPickleNesting));
        }
    }
    // Hands the value back so that it can wrap the call that builds a container.
    PickleValue checked(PickleValue value) {
        check_depth(value.depth());
        return value;
    }
    // A key about to be sorted into a dict pays what comparing it can cost.
    void charge_key(const PickleValue& key) {
        // The allowance grows with the bytes read so far, so the work spent on sorting keys stays
        // in proportion to the input, plus a fixed slack that lets small pickles through.
        const std::uint64_t allowed = kKeyWeightPerByte * in_.offset() + kKeyWeightSlack;
        const std::uint64_t weight = key_weight(key);
        // Comparing with what is left avoids an overflowing sum. The subtraction cannot go below
        // zero: the offset never moves back, and the weight spent was within an earlier, no larger
        // allowance.
        if (weight > allowed - counters_.key_weight) {
            stop_decoding(
                fmt::format("dict keys weigh more than {} compare steps at byte {}", allowed, at_));
        }
        counters_.key_weight += weight;
    }

    // --- The memo ---

    [[gnu::always_inline]] void memo_put(std::uint64_t id, PickleValue value) {
        const std::uint64_t chunk = id / kMemoChunk;
        // An id goes to the table if its chunk exists or it is near the number in use. With ten
        // ids stored, 4000 is near enough, while 5000000 goes to the map unless its chunk is
        // already there.
        if (chunk < memo_.size() || id < memo_count_ + kDenseMemoSlack) {
            // Adds every chunk up to the one needed, so that a chunk's position in memo_ is always
            // id / kMemoChunk. Only the very first is made as a small-page chunk.
            while (memo_.size() <= chunk)
                memo_.emplace_back(memo_.empty());
            MemoChunk& slots = memo_[chunk];
            const std::size_t slot = id % kMemoChunk;
            // Storing to a slot again replaces its value and leaves the count alone. MEMOIZE uses
            // the count as its next id, so counting such a store would shift the ids that follow.
            if (!slots.set()[slot]) ++memo_count_;
            slots.values()[slot] = value;
            slots.set()[slot] = 1;
            return;
        }
        if (sparse_memo_.insert_or_assign(id, value).second) ++memo_count_;
    }
    [[gnu::always_inline]] PickleValue memo_get(std::uint64_t id) {
        const std::uint64_t chunk = id / kMemoChunk;
        if (chunk < memo_.size()) {
            MemoChunk& slots = memo_[chunk];
            const std::size_t slot = id % kMemoChunk;
            // A slot never stored reads as none: only a none needs its flag looked at.
            const PickleValue value = slots.values()[slot];
            if (!value.is_none() || slots.set()[slot]) return value;
        }
        // Also finds an id that was put in the map before the table grew to cover it. A later
        // store to that id goes to the table, which is asked first, so the newest value wins.
        if (auto found = sparse_memo_.find(id); found != sparse_memo_.end()) return found->second;
        stop_eval(at_, fmt::format("memo value not found at index {}", id));
    }

    // --- Containers ---

    void append_to(PickleValue target, std::span<const PickleValue> items) {
        // Checked here because the opcode gives no hint of the target's kind: a pickle can put any
        // value beneath the items.
        if (target.kind() != PickleKind::List) {
            stop_eval(at_, fmt::format("cannot append to {}", pickle_kind_name(target.kind())));
        }
        check_depth(tree_.append(target, items));
    }

    void add_to_set(PickleValue target, std::span<const PickleValue> items) {
        if (target.kind() != PickleKind::Set) {
            stop_eval(at_, fmt::format("cannot add items to {}", pickle_kind_name(target.kind())));
        }
        check_depth(tree_.append(target, items));
    }

    // Key-value pairs from the stack; a dict subclass instance keeps them in its state.
    void set_items(PickleValue target, std::span<const PickleValue> pairs) {
        // Keys and values alternate from the bottom up, so an odd count means the last key has no
        // value.
        if (pairs.size() % 2 != 0) stop_eval(at_, "odd number of items for SETITEMS");
        if (target.kind() == PickleKind::Object) {
            PickleObjectNode* object = tree_.mutable_object(target);
            // An instance fresh from NEWOBJ or REDUCE has no state yet, so the first items set on
            // it create the dict.
            if (object->state.is_none()) object->state = tree_.empty_dict();
            if (object->state.kind() != PickleKind::Dict) {
                stop_eval(at_, "cannot set items of an object whose state is no dict");
            }
            // Goes one level deep and no further, since the state was just found to be a dict.
            set_items(object->state, pairs);
            // Listed whether or not it was sealed before, so the state is in key order once the
            // read ends.
            reopened_.push_back(object->state);
            // The depth is only ever raised. Without this the object would keep the depth it had
            // before its state gained the new items.
            object->depth = std::max(object->depth, object->state.depth() + 1);
            check_depth(object->depth);
            return;
        }
        if (target.kind() != PickleKind::Dict) {
            stop_eval(at_, fmt::format("cannot set items of {}", pickle_kind_name(target.kind())));
        }
        // Read before the pairs go in: both the charge below and the entry in reopened_ depend on
        // how the dict stood on arrival.
        const bool was_sealed = target.dict_node()->sealed;
        // A dict sorted once already is sorted again whole: its keys pay again.
        if (was_sealed) {
            for (const PickleEntry& entry : PickleDict(target.dict_node()).entries())
                charge_key(entry.key);
        }
        // Steps by two to reach the keys; values are not compared and cost nothing. The charge
        // comes before the pairs are added, so a costly batch is refused before any work on it.
        for (std::size_t i = 0; i < pairs.size(); i += 2)
            charge_key(pairs[i]);
        check_depth(tree_.add_pairs(target, pairs));
        // Most dicts are filled before anything holds them and get sorted when first taken; one
        // that grows after that (a dict reached again through the memo) is sorted again at the
        // end, so every dict of the tree is in key order.
        if (was_sealed) reopened_.push_back(target);
    }

    PickleValue make_dict(std::span<const PickleValue> pairs) {
        if (pairs.size() % 2 != 0) stop_eval(at_, "odd number of items for DICT");
        for (std::size_t i = 0; i < pairs.size(); i += 2)
            charge_key(pairs[i]);
        const PickleValue dict = tree_.empty_dict();
        // The depth returned is not needed here, because checked looks at the finished dict on the
        // way out.
        tree_.add_pairs(dict, pairs);
        tree_.seal(dict);
        return checked(dict);
    }

    PickleValue make_tuple(std::span<const PickleValue> items) {
        // The tuple takes hold of its items here, so any dict among them is put in key order now;
        // one that grows afterwards goes through reopened_.
        for (const auto& item : items)
            tree_.seal(item);
        return checked(tree_.tuple(items));
    }

    // --- Objects ---

    const PickleObjectNode& class_of(PickleValue value, std::string_view opcode) {
        // A class and an instance of it are both object nodes, told apart by class_reference. An
        // instance in the place of a class is therefore refused, just like a number or a list.
        const PickleObjectNode* object = value.object();
        if (object == nullptr || !object->class_reference) {
            stop_eval(at_, fmt::format("{} expects a class, got {}", opcode,
                                       pickle_kind_name(value.kind())));
        }
        return *object;
    }

    PickleValue instance(const PickleObjectNode& cls, PickleValue args) {
        // The arguments may be any value, not just a tuple, and are kept as given. The state
        // starts as none, for BUILD or SETITEMS to fill in.
        tree_.seal(args);
        return checked(tree_.object(cls.module, cls.name, args, {}));
    }

    // What calling a class with arguments gives: the types the reader knows by value, every
    // other class as an object of that class.
    PickleValue call(PickleValue callable, PickleValue args) {
        const PickleObjectNode& cls = class_of(callable, "REDUCE");
        // Arguments that are no tuple count as an empty list for the special cases below, while
        // the object made at the end still keeps the value itself.
        const auto arguments =
            args.kind() == PickleKind::Tuple ? args.elements() : std::span<const PickleValue>();
        // Old-style object pickles call _reconstructor(class, base, base state). The object made
        // belongs to the first argument's class and keeps the third as its arguments; the base in
        // the middle is not stored.
        if ((cls.module == "copy_reg" || cls.module == "copyreg") && cls.name == "_reconstructor" &&
            arguments.size() == 3) {
            const PickleObjectNode& made = class_of(arguments[0], "_reconstructor");
            return instance(made, arguments[2]);
        }
        if (is_builtins(cls.module) && (cls.name == "set" || cls.name == "frozenset")) {
            std::span<const PickleValue> items;
            // Calling set() with no arguments gives an empty set.
            if (!arguments.empty()) items = arguments[0].elements();
            for (const auto& item : items)
                tree_.seal(item);
            return checked(tree_.set(items, cls.name == "frozenset"));
        }
        // Python 3 writes empty bytes this way in protocols below 3, which have no opcode for
        // bytes.
        if (is_builtins(cls.module) && cls.name == "bytes" && arguments.empty()) {
            return bytes_value({});
        }
        // Those protocols write other bytes as a Latin-1 text plus a call that encodes it back. A
        // byte 0xE9 travels as "é", two bytes in UTF-8, and becomes one byte again here. Any other
        // encoding falls through and is kept as an object.
        if (cls.module == "_codecs" && cls.name == "encode" && arguments.size() == 2) {
            const auto text = arguments[0].as_text();
            const auto encoding = arguments[1].as_text();
            if (text && encoding && (*encoding == "latin1" || *encoding == "latin-1")) {
                const auto latin1 = utf8_to_latin1(*text);
                if (!latin1) stop_decoding("bytes text holds a character above U+00FF");
                // The converted string is local to this call, so its bytes move to the arena
                // before a value refers to them.
                char* out = tree_.allocate_chars(latin1->size());
                std::memcpy(out, latin1->data(), latin1->size());
                return bytes_value({out, latin1->size()});
            }
        }
        return instance(cls, args);
    }

    // BUILD: a dict state, or a (dict state, slot state) pair, is merged into what the object
    // holds; any other state replaces it.
    void build(PickleValue target, PickleValue state) {
        if (target.kind() != PickleKind::Object) {
            stop_eval(at_, fmt::format("cannot BUILD {}", pickle_kind_name(target.kind())));
        }
        PickleObjectNode* object = tree_.mutable_object(target);
        std::vector<PickleEntry> merged;
        bool mergeable = false;
        auto gather = [&](PickleValue part) {
            if (const auto dict = as_dict(part); dict && part.kind() == PickleKind::Dict) {
                for (const PickleEntry& entry : dict->entries())
                    charge_key(entry.key);  // sorted again below
                merged.insert(merged.end(), dict->entries().begin(), dict->entries().end());
                return true;
            }
            return part.is_none();
        };
        // Comes before the state is examined, because its entries are read below and the object is
        // about to hold it.
        tree_.seal(state);
        if (state.kind() == PickleKind::Dict) {
            mergeable = true;
        } else if (state.kind() == PickleKind::Tuple && state.elements().size() == 2) {
            // Both halves must be a dict or none, as in (None, slots). A plain pair such as (1, 2)
            // is not mergeable and becomes the state as it is.
            const auto parts = state.elements();
            mergeable = (parts[0].is_none() || parts[0].kind() == PickleKind::Dict) &&
                        (parts[1].is_none() || parts[1].kind() == PickleKind::Dict);
        }
        if (!mergeable) {
            object->state = state;
        } else if (state.kind() == PickleKind::Dict && object->state.is_none()) {
            // The usual case: with nothing to merge into, the dict is taken over whole, with no
            // copy and no second charge for its keys.
            object->state = state;
        } else {
            // Old entries go in first, then the dict state, then the slot state, the order in
            // which Python would apply them. An earlier state that is not a dict is left out of
            // the merge and so replaced.
            if (object->state.kind() == PickleKind::Dict) gather(object->state);
            if (state.kind() == PickleKind::Dict) {
                gather(state);
            } else {
                gather(state.elements()[0]);
                gather(state.elements()[1]);
            }
            object->state = tree_.dict(merged);
        }
        // Taking the maximum means a shallower replacement state does not lower the depth recorded
        // earlier.
        object->depth = std::max(object->depth, object->state.depth() + 1);
        check_depth(object->depth);
    }

    // --- One opcode ---

    // The step and the small reads, pushes and memo accesses it makes are forced in line into
    // the read loop: in a function this large g++ leaves them as calls, a few per opcode.

    [[gnu::always_inline]] void step(std::uint8_t code) {
        switch (code) {
            case op::kProto: {
                // The number is checked and then forgotten: later opcodes are accepted whatever
                // protocol was declared, and a pickle without PROTO is read as well.
                const std::uint8_t protocol = u8();
                if (protocol > kHighestProtocol) {
                    stop_eval(at_, fmt::format("unsupported pickle protocol: {}", protocol));
                }
                return;
            }
            case op::kFrame:
                u64();  // a hint for buffering; the feed reads as it goes
                return;
            case op::kMark:
                // Marks live beside the stack, not on it: with five values on the stack this
                // stores 5, and the items pushed next start at index 5.
                marks_.push_back(stack_.size());
                return;
            case op::kPop:
                // With nothing above the innermost mark, POP removes the mark itself, as Python's
                // unpickler does. With no mark either, pop_mark stops the read.
                if (stack_.size() > base()) {
                    stack_.pop_back();
                } else {
                    stack_.resize(pop_mark());
                }
                return;
            case op::kPopMark:
                stack_.resize(pop_mark());
                return;
            case op::kDup:
                push(top());
                return;

            // Scalars
            case op::kNone:
                push({});
                return;
            case op::kNewTrue:
                push(PickleValue::boolean(true));
                return;
            case op::kNewFalse:
                push(PickleValue::boolean(false));
                return;
            case op::kBinInt:
                // BININT is signed, so the bytes FF FF FF FF give -1; BININT1 and BININT2 below
                // are unsigned.
                push(PickleValue::integer(static_cast<std::int32_t>(u32())));
                return;
            case op::kBinInt1:
                push(PickleValue::integer(u8()));
                return;
            case op::kBinInt2:
                push(PickleValue::integer(u16()));
                return;
            case op::kInt: {
                const std::string_view text = line();
                // Protocol 0 writes True and False as the integer texts 01 and 00. This must be
                // tested before the number parse, which would read them as 1 and 0; a plain "1"
                // remains an integer.
                if (text == "00" || text == "01") {
                    push(PickleValue::boolean(text == "01"));
                } else {
                    push(parse_integer_text(tree_, text, false));
                }
                return;
            }
            case op::kLong:
                push(parse_integer_text(tree_, line(), true));
                return;
            case op::kLong1: {
                const std::uint8_t n = u8();
                // A one-byte count fits easily within a single fill, so the digits are used
                // straight from the feed with no arena copy.
                const auto* p = take(n);
                push(tree_.integer_from_bytes(std::vector<std::uint8_t>(p, p + n)));
                return;
            }
            case op::kLong4: {
                const auto n = static_cast<std::int32_t>(u32());
                // The count is signed in the format. It is refused here, as the cast to unsigned
                // would turn -1 into 4294967295.
                if (n < 0) stop_eval(at_, "LONG pickle has negative byte count");
                // Goes through chars rather than take, because this length may exceed what a
                // single fill can hold.
                const auto bytes = chars(static_cast<std::uint32_t>(n));
                push(tree_.integer_from_bytes(
                    std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
                return;
            }
            case op::kFloat:
                push(PickleValue::f64(parse_float_text(line())));
                return;
            case op::kBinFloat: {
                const auto* p = take(8);
                std::uint64_t bits = 0;
                for (int i = 0; i < 8; ++i)
                    bits = (bits << 8) | p[i];  // big-endian
                double value;
                // Copies the bit pattern, since a cast between the types would break the aliasing
                // rules. The bytes 3F F0 followed by six zero bytes give 1.0.
                std::memcpy(&value, &bits, 8);
                push(PickleValue::f64(value));
                return;
            }

            // Texts and bytes
            case op::kShortBinUnicode:
                push(text_value(chars(u8())));
                return;
            case op::kBinUnicode:
                push(text_value(chars(u32())));
                return;
            case op::kBinUnicode8:
                push(text_value(chars(u64())));
                return;
            case op::kUnicode: {
                // The decoded text is local, hence the copy to the arena. It was built with
                // append_utf8, so it goes to text_at without another UTF-8 check.
                const std::string decoded = decode_raw_unicode(line());
                char* out = tree_.allocate_chars(decoded.size());
                std::memcpy(out, decoded.data(), decoded.size());
                push(tree_.text_at(out, static_cast<std::uint32_t>(decoded.size())));
                return;
            }
            case op::kShortBinString:
                push(string_value(chars(u8())));
                return;
            case op::kBinString: {
                const auto n = static_cast<std::int32_t>(u32());
                if (n < 0) stop_eval(at_, "BINSTRING pickle has negative byte count");
                push(string_value(chars(static_cast<std::uint32_t>(n))));
                return;
            }
            case op::kString: {
                const std::string bytes = unquote_string(line());
                char* out = tree_.allocate_chars(bytes.size());
                std::memcpy(out, bytes.data(), bytes.size());
                push(string_value({out, bytes.size()}));
                return;
            }
            case op::kShortBinBytes:
                push(bytes_value(chars(u8())));
                return;
            case op::kBinBytes:
                push(bytes_value(chars(u32())));
                return;
            // A bytearray is stored just like bytes, so the tree does not show which of the two it
            // was.
            case op::kBinBytes8:
            case op::kByteArray8:
                push(bytes_value(chars(u64())));
                return;

            // Containers
            case op::kEmptyTuple:
                push(tree_.tuple({}));
                return;
            case op::kTuple1:
            case op::kTuple2:
            case op::kTuple3: {
                const std::size_t n = code - op::kTuple1 + 1;
                // Measured from the mark, not the bottom of the stack, so a short tuple cannot
                // take items that belong to an enclosing group.
                if (stack_.size() < base() + n) stop_eval(at_, "unpickling stack underflow");
                // The items are a view of the stack itself, so the tuple is built before they are
                // dropped and pushed after. The other container opcodes keep the same order.
                const PickleValue tuple = make_tuple(items_from(stack_.size() - n));
                stack_.resize(stack_.size() - n);
                push(tuple);
                return;
            }
            case op::kTuple: {
                const std::size_t mark = pop_mark();
                const PickleValue tuple = make_tuple(items_from(mark));
                stack_.resize(mark);
                push(tuple);
                return;
            }
            case op::kEmptyList:
                push(tree_.list({}));
                return;
            case op::kList: {
                const std::size_t mark = pop_mark();
                const PickleValue list = tree_.list({});
                append_to(list, items_from(mark));
                stack_.resize(mark);
                push(list);
                return;
            }
            case op::kEmptyDict:
                // Starts out unsealed, so the pairs that usually follow are added without a place
                // in reopened_.
                push(tree_.empty_dict());
                return;
            case op::kDict: {
                const std::size_t mark = pop_mark();
                const PickleValue dict = make_dict(items_from(mark));
                stack_.resize(mark);
                push(dict);
                return;
            }
            case op::kEmptySet:
                push(tree_.set({}, false));
                return;
            case op::kFrozenSet: {
                const std::size_t mark = pop_mark();
                for (const auto& item : items_from(mark))
                    tree_.seal(item);
                const PickleValue set = checked(tree_.set(items_from(mark), true));
                stack_.resize(mark);
                push(set);
                return;
            }
            case op::kAppend: {
                const PickleValue item = pop();
                // The list stays on the stack with the item added to it, ready for the next
                // APPEND.
                append_to(top(), std::span<const PickleValue>(&item, 1));
                return;
            }
            case op::kAppends: {
                const std::size_t mark = pop_mark();
                // The target sits just below the mark. With that mark popped, base() is the
                // enclosing one, so a target below that is refused: with marks at 2 and 2, index 1
                // belongs to the outer group.
                if (mark == 0 || mark <= base()) stop_eval(at_, "unpickling stack underflow");
                append_to(stack_[mark - 1], items_from(mark));
                stack_.resize(mark);
                return;
            }
            case op::kAddItems: {
                const std::size_t mark = pop_mark();
                if (mark == 0 || mark <= base()) stop_eval(at_, "unpickling stack underflow");
                add_to_set(stack_[mark - 1], items_from(mark));
                stack_.resize(mark);
                return;
            }
            case op::kSetItem: {
                // The value was pushed last and comes off first; the pair is then put back in key,
                // value order for set_items.
                const PickleValue value = pop();
                const PickleValue key = pop();
                const PickleValue pair[2] = {key, value};
                set_items(top(), pair);
                return;
            }
            case op::kSetItems: {
                const std::size_t mark = pop_mark();
                if (mark == 0 || mark <= base()) stop_eval(at_, "unpickling stack underflow");
                set_items(stack_[mark - 1], items_from(mark));
                stack_.resize(mark);
                return;
            }

            // Memo
            case op::kPut: {
                const std::string_view text = line();
                std::uint64_t id = 0;
                const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
                // The whole line has to be a number that fits 64 bits, so an empty line, a sign or
                // trailing text is refused. GET below holds to the same rule.
                if (ec != std::errc() || ptr != text.data() + text.size()) {
                    stop_eval(at_, "invalid PUT id");
                }
                memo_put(id, top());
                return;
            }
            case op::kBinPut:
                memo_put(u8(), top());
                return;
            case op::kLongBinPut:
                memo_put(u32(), top());
                return;
            case op::kMemoize:
                // The new id is the number of ids in use, so after 0, 1 and 2 the next value gets
                // 3, matching what the writer counted.
                memo_put(memo_count_, top());
                return;
            case op::kGet: {
                const std::string_view text = line();
                std::uint64_t id = 0;
                const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
                if (ec != std::errc() || ptr != text.data() + text.size()) {
                    stop_eval(at_, "invalid GET id");
                }
                push(memo_get(id));
                return;
            }
            case op::kBinGet:
                push(memo_get(u8()));
                return;
            case op::kLongBinGet:
                push(memo_get(u32()));
                return;

            // Classes and objects
            case op::kGlobal: {
                // A copy, since reading the name on the next line overwrites the buffer this view
                // points to.
                const std::string module(line_text());
                const std::string_view name = line_text();
                push(tree_.class_reference(module, name));
                return;
            }
            case op::kStackGlobal: {
                // The module was pushed first, so the name comes off the stack before it.
                const PickleValue name = pop();
                const PickleValue module = pop();
                if (!name.as_text() || !module.as_text()) {
                    stop_eval(at_, "STACK_GLOBAL requires str");
                }
                push(tree_.class_reference(*module.as_text(), *name.as_text()));
                return;
            }
            case op::kReduce: {
                const PickleValue args = pop();
                const PickleValue callable = pop();
                push(call(callable, args));
                return;
            }
            case op::kNewObj: {
                const PickleValue args = pop();
                const PickleValue cls = pop();
                push(instance(class_of(cls, "NEWOBJ"), args));
                return;
            }
            case op::kNewObjEx: {
                pop();  // keyword arguments
                const PickleValue args = pop();
                const PickleValue cls = pop();
                push(instance(class_of(cls, "NEWOBJ_EX"), args));
                return;
            }
            case op::kInst: {
                const std::string module(line_text());
                const std::string name(line_text());
                const std::size_t mark = pop_mark();
                // The class comes from the two lines, so all the items above the mark are
                // arguments.
                const PickleValue args = make_tuple(items_from(mark));
                stack_.resize(mark);
                push(checked(tree_.object(module, name, args, {})));
                return;
            }
            case op::kObj: {
                const std::size_t mark = pop_mark();
                const auto items = items_from(mark);
                // The class is the first item above the mark and the arguments follow it, so a
                // mark with nothing above it has no class to make.
                if (items.empty()) stop_eval(at_, "unpickling stack underflow");
                const PickleObjectNode& cls = class_of(items[0], "OBJ");
                const PickleValue args = make_tuple(items.subspan(1));
                const PickleValue made = instance(cls, args);
                stack_.resize(mark);
                push(made);
                return;
            }
            case op::kBuild: {
                const PickleValue state = pop();
                // The object stays on the stack and is changed in place; BUILD pushes nothing.
                build(top(), state);
                return;
            }

            // Refused
            case op::kPersId:
            // These opcodes need something from outside the stream, such as a lookup or a registry
            // supplied by the program, so the read stops rather than guess a value.
            case op::kBinPersId:
                stop_eval(at_, "persistent IDs are not supported");
            case op::kExt1:
            case op::kExt2:
            case op::kExt4:
                stop_eval(at_, "extension codes are not supported");
            case op::kNextBuffer:
            case op::kReadOnlyBuffer:
                stop_eval(at_, "out-of-band buffers are not supported");
            default:
                stop_eval(at_, fmt::format("invalid load key, '\\x{:02x}'", code));
        }
    }

    PickleFeed& in_;
    PickleTree& tree_;
    PickleReadCounters& counters_;
    std::uint64_t at_ = 0;  // stream offset of the opcode being read
    ValueStack stack_;
    // Stack sizes, one for each open mark, never falling from first to last and never above the
    // present size of the stack.
    std::vector<std::size_t> marks_;
    std::vector<MemoChunk> memo_;
    std::unordered_map<std::uint64_t, PickleValue> sparse_memo_;
    std::uint64_t memo_count_ = 0;
    // Dicts to seal once more when the read ends; run goes through them after it has sealed the
    // root.
    std::vector<PickleValue> reopened_;
    std::string line_;
};

// Fills the tree in place and returns it. On a failure the half-built tree is dropped along with
// this function's frame.
Result<PickleTree, PickleError> read_from(PickleFeed& feed, PickleTree tree,
                                          PickleReadCounters* counters) {
    PickleReadCounters spent;
    // Writes the counters from its destructor, so they are handed over on success and on failure
    // alike. It is declared after spent, and so runs while spent still exists.
    struct HandOver {
        PickleFeed& feed;
        PickleReadCounters& spent;
        PickleReadCounters* out;
        ~HandOver() {
            if (out == nullptr) return;
            *out = spent;
            out->bytes = feed.offset();
        }
    } hand_over{feed, spent, counters};
    try {
        Reader(feed, tree, spent).run();
    } catch (PickleReadStop& stop) {
        return fail(std::move(stop.error));
    }
    return tree;
}

}  // namespace

Result<PickleTree, PickleError> read_pickle(std::span<const std::uint8_t> data,
                                            PickleReadCounters* counters) {
    // The feed looks at the caller's bytes without copying them, so they must stay in place until
    // the call returns.
    MemoryFeed feed(data);
    return read_from(feed, PickleTree(), counters);
}

Result<PickleTree, PickleError> read_zlib_pickle(std::span<const std::uint8_t> compressed,
                                                 std::uint64_t max_bytes,
                                                 PickleReadCounters* counters,
                                                 InflateThread where) {
    try {
        // Inside a try of its own because setting up the feed may throw before read_from's handler
        // is in place. In that case the counters are left untouched.
        const auto feed = inflate_feed(compressed, max_bytes, where);
        return read_from(*feed, PickleTree(), counters);
    } catch (PickleReadStop& stop) {
        return fail(std::move(stop.error));
    }
}

}  // namespace hullkit
