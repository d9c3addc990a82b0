/*
 * Holds the value tree of one pickle: small tagged handles whose larger contents are nodes, item
 * arrays and characters in an arena the tree owns, so handles and views stay valid only as long as
 * that arena. Building copies data into the arena; dict entries are appended in reading order, and
 * sealing the dict sorts them by key and drops all but the last of equal keys. Look-up by name is
 * a binary search over that order, so a dict has to be sealed before it is searched. compare_keys
 * defines the order, and the sort words, the remembered layouts and the search must all agree with
 * it. The rest converts big integers, turns look-ups into typed results or failure texts, and
 * prints values for debugging.
 */
#include "game_params/pickle_value.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "error/debug_text.hpp"
#include "game_params/tree_memory.hpp"

namespace hullkit {

namespace {

// Every node and text of a tree lives in blocks of this size or larger. Blocks double up to the
// largest; from the large-page size on they sit on large pages (tree_memory.hpp).
constexpr std::size_t kFirstBlock = 64 * 1024;
// With doubling from 64 KiB the tenth block is the first of this size. A quarter of it, 8 MiB, is
// also the line above which allocate_block gives a request its own block.
constexpr std::size_t kLargestBlock = 32 * 1024 * 1024;

// Stands in for the state of an object that has no dict as its state. It has static lifetime, so a
// view made from it by as_dict never dangles.
const PickleDictNode kEmptyDict{};

}  // namespace

// The names are not those of the enumerators throughout: a 64-bit integer is "I64", while "Int"
// means an integer too large for 64 bits. append_debug prints sequences under these names. The
// return after the switch is reached only by a value outside the enumeration.
std::string_view pickle_kind_name(PickleKind kind) {
    switch (kind) {
        case PickleKind::None:
            return "None";
        case PickleKind::Bool:
            return "Bool";
        case PickleKind::Int:
            return "I64";
        case PickleKind::BigInt:
            return "Int";
        case PickleKind::F64:
            return "F64";
        case PickleKind::Bytes:
            return "Bytes";
        case PickleKind::Text:
            return "String";
        case PickleKind::List:
            return "List";
        case PickleKind::Tuple:
            return "Tuple";
        case PickleKind::Set:
            return "Set";
        case PickleKind::FrozenSet:
            return "FrozenSet";
        case PickleKind::Dict:
            return "Dict";
        case PickleKind::Object:
            return "Object";
    }
    return "?";
}

// --- Value ------------------------------------------------------------------------------------

PickleValue PickleValue::boolean(bool value) {
    PickleValue v;
    v.kind_ = PickleKind::Bool;
    v.data_.integer = value ? 1 : 0;
    return v;
}

PickleValue PickleValue::integer(std::int64_t value) {
    PickleValue v;
    v.kind_ = PickleKind::Int;
    v.data_.integer = value;
    return v;
}

PickleValue PickleValue::f64(double value) {
    PickleValue v;
    v.kind_ = PickleKind::F64;
    v.data_.number = value;
    return v;
}

std::optional<bool> PickleValue::as_bool() const {
    if (kind_ != PickleKind::Bool) return std::nullopt;
    return data_.integer != 0;
}

std::optional<std::int64_t> PickleValue::as_int() const {
    if (kind_ != PickleKind::Int) return std::nullopt;
    return data_.integer;
}

std::optional<double> PickleValue::as_f64() const {
    if (kind_ != PickleKind::F64) return std::nullopt;
    return data_.number;
}

std::optional<std::string_view> PickleValue::as_text() const {
    if (kind_ != PickleKind::Text) return std::nullopt;
    // The view points into the arena and its length counts bytes, not characters; no terminating
    // zero is promised.
    return std::string_view(static_cast<const char*>(data_.pointer), size_);
}

std::optional<std::span<const std::uint8_t>> PickleValue::as_bytes() const {
    if (kind_ != PickleKind::Bytes) return std::nullopt;
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data_.pointer), size_);
}

// Takes both number kinds, unlike as_f64, which refuses an integer. Bools and big integers give
// nothing. Precision is lost above 2^24: 16777217 has no float of its own and becomes a
// neighbouring one.
std::optional<float> PickleValue::to_f32() const {
    if (kind_ == PickleKind::F64) return static_cast<float>(data_.number);
    if (kind_ == PickleKind::Int) return static_cast<float>(data_.integer);
    return std::nullopt;
}

std::optional<std::span<const PickleValue>> PickleValue::as_sequence() const {
    if (kind_ != PickleKind::List && kind_ != PickleKind::Tuple) return std::nullopt;
    return elements();
}

std::optional<std::span<const PickleValue>> PickleValue::as_list() const {
    if (kind_ != PickleKind::List) return std::nullopt;
    return elements();
}

// Works for all four sequence kinds, sets included, and gives an empty span for anything else, so
// a caller that must tell an empty list from a wrong kind uses as_list or as_sequence. The span
// shows the items as they are now: after append has moved them to a larger array, an older span
// still shows the old one.
std::span<const PickleValue> PickleValue::elements() const {
    const PickleSeqNode* node = seq_node();
    if (node == nullptr) return {};
    return {node->items, node->size};
}

std::span<const std::uint8_t> PickleValue::big_int_bytes() const {
    if (kind_ != PickleKind::BigInt) return {};
    return {static_cast<const std::uint8_t*>(data_.pointer), size_};
}

const PickleObjectNode* PickleValue::object() const {
    if (kind_ != PickleKind::Object) return nullptr;
    return static_cast<const PickleObjectNode*>(data_.pointer);
}

const PickleDictNode* PickleValue::dict_node() const {
    if (kind_ != PickleKind::Dict) return nullptr;
    return static_cast<const PickleDictNode*>(data_.pointer);
}

const PickleSeqNode* PickleValue::seq_node() const {
    switch (kind_) {
        case PickleKind::List:
        case PickleKind::Tuple:
        case PickleKind::Set:
        case PickleKind::FrozenSet:
            return static_cast<const PickleSeqNode*>(data_.pointer);
        default:
            return nullptr;
    }
}

// --- Key order --------------------------------------------------------------------------------

namespace {

// Keys of different rank are never equal, so True, 1 and 1.0 are three separate keys here. Int and
// BigInt share rank 2 because compare_integers orders them together by value. The kinds not listed
// get separate ranks, all above tuples.
int kind_rank(PickleKind kind) {
    switch (kind) {
        case PickleKind::None:
            return 0;
        case PickleKind::Bool:
            return 1;
        case PickleKind::Int:
        case PickleKind::BigInt:
            return 2;
        case PickleKind::F64:
            return 3;
        case PickleKind::Bytes:
            return 4;
        case PickleKind::Text:
            return 5;
        case PickleKind::Tuple:
            return 6;
        default:
            return 7 + static_cast<int>(kind);
    }
}

// Byte order, eight bytes at a time: dict keys are short, and sorting them is most of the
// comparing a read does.
int compare_bytes(const void* a, std::size_t a_size, const void* b, std::size_t b_size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    const std::size_t common = std::min(a_size, b_size);
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        std::uint64_t wx;
        std::uint64_t wy;
        // Copied rather than read through a cast pointer, because neither text need be aligned to
        // eight bytes.
        std::memcpy(&wx, x + i, 8);
        std::memcpy(&wy, y + i, 8);
        if (wx == wy) continue;
        // Loaded on a little-endian machine, the first byte is the least significant. Swapping
        // makes it the most significant, so that comparing the two numbers gives the order of the
        // first differing byte. Equal words need no swap and have been skipped already.
        if constexpr (std::endian::native == std::endian::little) {
            wx = __builtin_bswap64(wx);
            wy = __builtin_bswap64(wy);
        }
        return wx < wy ? -1 : 1;
    }
    for (; i < common; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    // The common part is equal, so the shorter one comes first: "ab" before "abc".
    if (a_size == b_size) return 0;
    return a_size < b_size ? -1 : 1;
}

// The bytes are little-endian two's complement, so the sign is the top bit of the last byte. No
// bytes at all counts as zero, not negative.
bool big_int_negative(std::span<const std::uint8_t> bytes) {
    return !bytes.empty() && (bytes.back() & 0x80) != 0;
}

// Integers of either kind by value. A big integer lies outside the 64-bit range, so its sign
// alone places it against a 64-bit one.
int compare_integers(const PickleValue& a, const PickleValue& b) {
    const bool a_big = a.kind() == PickleKind::BigInt;
    const bool b_big = b.kind() == PickleKind::BigInt;
    if (!a_big && !b_big) {
        const auto x = *a.as_int();
        const auto y = *b.as_int();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Exactly one side is big. If it is a, its own sign decides; if it is b, a is the smaller one
    // when b is positive. For 7 against 2^70, b is not negative, so the result is -1. This holds
    // only because integer_from_bytes makes a big integer of nothing that fits in 64 bits.
    if (a_big != b_big) {
        const bool negative =
            a_big ? big_int_negative(a.big_int_bytes()) : !big_int_negative(b.big_int_bytes());
        return negative ? -1 : 1;
    }
    const auto x = a.big_int_bytes();
    const auto y = b.big_int_bytes();
    const bool x_negative = big_int_negative(x);
    if (x_negative != big_int_negative(y)) return x_negative ? -1 : 1;
    // Same sign: the longer minimal encoding lies further from zero.
    if (x.size() != y.size()) return (x.size() < y.size()) != x_negative ? -1 : 1;
    // With equal sign and length, two's complement bytes compare like unsigned ones from the most
    // significant down, for negative numbers too: -1 ends in FF FF and -2 in FF FE, and the larger
    // byte belongs to the larger number.
    for (std::size_t i = x.size(); i-- > 0;) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace

// A shortcut for values that share one node, as memoized ones do. False does not mean the values
// differ: numbers, bools and None always give false and have to be compared by value.
bool PickleValue::same_node(const PickleValue& other) const {
    switch (kind_) {
        case PickleKind::None:
        case PickleKind::Bool:
        case PickleKind::Int:
        case PickleKind::F64:
            return false;
        default:
            return kind_ == other.kind_ && size_ == other.size_ &&
                   data_.pointer == other.data_.pointer;
    }
}

// The order every dict is sorted by: rank of the kind first, then the value. Texts are tried
// before anything else since they need no rank, and shared nodes count as equal without a look at
// their contents, which spares walking a long tuple against itself.
int compare_keys(const PickleValue& a, const PickleValue& b) {
    if (a.kind() == PickleKind::Text && b.kind() == PickleKind::Text) {
        const auto x = *a.as_text();
        const auto y = *b.as_text();
        return compare_bytes(x.data(), x.size(), y.data(), y.size());
    }
    if (a.same_node(b)) return 0;
    const int ra = kind_rank(a.kind());
    const int rb = kind_rank(b.kind());
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (a.kind()) {
        case PickleKind::Bool:
            return static_cast<int>(*a.as_bool()) - static_cast<int>(*b.as_bool());
        case PickleKind::Int:
        case PickleKind::BigInt:
            return compare_integers(a, b);
        case PickleKind::F64: {
            const double x = *a.as_f64();
            const double y = *b.as_f64();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        case PickleKind::Bytes: {
            const auto x = *a.as_bytes();
            const auto y = *b.as_bytes();
            return compare_bytes(x.data(), x.size(), y.data(), y.size());
        }
        case PickleKind::Tuple: {
            // Tuples are built from finished values and nest at most kMaxPickleNesting deep.
            const auto x = a.elements();
            const auto y = b.elements();
            // Item by item, then by length: (1, 2) comes before (1, 2, 0), which comes before (1,
            // 3).
            for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
                if (const int c = compare_keys(x[i], y[i]); c != 0) return c;
            }
            return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
        }
        default:
            return 0;
    }
}

namespace {

// compare_keys with the kinds dict keys mostly have, texts and 64-bit integers, compared in
// line: sorting the keys is most of the comparing a read does.
inline int compare_sort_keys(const PickleValue& a, const PickleValue& b) {
    const PickleKind kind = a.kind();
    if (kind == b.kind()) {
        if (kind == PickleKind::Text) {
            const auto x = *a.as_text();
            const auto y = *b.as_text();
            return compare_bytes(x.data(), x.size(), y.data(), y.size());
        }
        if (kind == PickleKind::Int) {
            const auto x = *a.as_int();
            const auto y = *b.as_int();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    return compare_keys(a, b);
}

}  // namespace

// The sort's records are kept with a tree's arena, so they are not file-local.
namespace dict_sort {

// A key's place in the sort of a dict: a word whose order never contradicts the keys' order,
// and the entry's place in reading order. The word's top 4 bits are the kind's place (big
// integers below or above the 64-bit ones by their sign), the other 60 bits for 64-bit integers
// the value (clamped at ±2^59), for texts and bytes their first 60 bits read big-endian, for
// bools the value; other kinds have 0 there. Most keys differ within the word, so the sort
// compares two words and the places; keys whose words are equal are ordered by the keys
// themselves afterwards.
struct SortSlot {
    std::uint64_t index = 0;  // the entry's place in reading order: equal keys keep it
    std::uint64_t word = 0;
};

}  // namespace dict_sort

namespace {

using dict_sort::SortSlot;

// Word and place as one number, compared at once.
__extension__ typedef unsigned __int128 SlotHead;
// The place in the low half makes every head different, so the first sort has one possible result
// although std::sort is not stable, and equal keys come out in reading order.
inline SlotHead head_of(const SortSlot& slot) {
    return (SlotHead{slot.word} << 64) | slot.index;
}

// The kinds in the order of kind_rank, big integers split by their sign, in 4 bits.
enum SlotRank : std::uint64_t {
    kRankNone,
    kRankBool,
    kRankNegativeBig,
    kRankInt,
    kRankPositiveBig,
    kRankF64,
    kRankBytes,
    kRankText,
    kRankTuple,
    kRankList,
    kRankSet,
    kRankFrozenSet,
    kRankDict,
    kRankObject,
};
// The rank is shifted above the 60 value bits, which leaves it four bits; a rank of 16 or more
// would be cut off and sort wrongly.
static_assert(kRankObject < 16);

constexpr int kSlotValueBits = 60;
constexpr std::int64_t kSlotIntLimit = std::int64_t{1} << (kSlotValueBits - 1);

// Splits big integers by sign because the word must already put -2^70 below and 2^70 above all
// 64-bit integers. A change to kind_rank or to the order of SlotRank has to be made in both, or
// the words would contradict compare_keys.
std::uint64_t rank_of(const PickleValue& key) {
    switch (key.kind()) {
        case PickleKind::None:
            return kRankNone;
        case PickleKind::Bool:
            return kRankBool;
        case PickleKind::Int:
            return kRankInt;
        case PickleKind::BigInt:
            return big_int_negative(key.big_int_bytes()) ? kRankNegativeBig : kRankPositiveBig;
        case PickleKind::F64:
            return kRankF64;
        case PickleKind::Bytes:
            return kRankBytes;
        case PickleKind::Text:
            return kRankText;
        case PickleKind::Tuple:
            return kRankTuple;
        case PickleKind::List:
            return kRankList;
        case PickleKind::Set:
            return kRankSet;
        case PickleKind::FrozenSet:
            return kRankFrozenSet;
        case PickleKind::Dict:
            return kRankDict;
        case PickleKind::Object:
            return kRankObject;
    }
    return kRankObject;
}

// The first eight bytes (zeros after the end) read big-endian.
std::uint64_t leading_word(const void* data, std::size_t size) {
    unsigned char head[8] = {};
    std::memcpy(head, data, std::min<std::size_t>(size, 8));
    std::uint64_t word;
    std::memcpy(&word, head, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

SortSlot sort_slot(const PickleValue& key, std::uint32_t index) {
    std::uint64_t value = 0;
    switch (key.kind()) {
        case PickleKind::Bool:
            value = *key.as_bool() ? 1 : 0;
            break;
        case PickleKind::Int: {
            // Clamping keeps the shifted value within 60 bits, from 0 to 2^60 - 1. All integers
            // from 2^59 - 1 upwards share the top word and are told apart later by value. Adding
            // 2^59 makes negative numbers sort first as unsigned: -1 becomes 2^59 - 1, and 5
            // becomes 2^59 + 5.
            const std::int64_t v = std::clamp(*key.as_int(), -kSlotIntLimit, kSlotIntLimit - 1);
            value = static_cast<std::uint64_t>(v + kSlotIntLimit);
            break;
        }
        case PickleKind::Text: {
            const auto text = *key.as_text();
            // The shift makes room for the rank and drops the low half of the eighth byte. So
            // "abcdefgh" and "abcdefgi", whose last bytes 0x68 and 0x69 differ only in that half,
            // share a word.
            value = leading_word(text.data(), text.size()) >> (64 - kSlotValueBits);
            break;
        }
        case PickleKind::Bytes: {
            const auto bytes = *key.as_bytes();
            value = leading_word(bytes.data(), bytes.size()) >> (64 - kSlotValueBits);
            break;
        }
        // None, big integers, floats, tuples and the remaining kinds carry only their rank here,
        // so all keys of such a kind form one run of equal words and are ordered by full
        // comparison.
        default:
            break;
    }
    return {index, (rank_of(key) << kSlotValueBits) | value};
}

}  // namespace

// The raw fields of a value, for telling whether two keys are the very same value.
struct PickleValueAccess {
    // Stricter than compare_keys: two texts with equal characters at different addresses do not
    // match. A match therefore surely means equal keys, while a miss only costs an ordinary sort.
    static bool same_bits(const PickleValue& a, const PickleValue& b) {
        return a.kind_ == b.kind_ && a.size_ == b.size_ && a.data_.integer == b.data_.integer;
    }
    static std::uint64_t bits(const PickleValue& v) {
        return static_cast<std::uint64_t>(v.data_.integer) ^
               (std::uint64_t{v.size_} << 8 | static_cast<std::uint64_t>(v.kind_));
    }
};

namespace {

// Dicts of one kind of record mostly repeat one another's keys in the same order (memoized texts
// are the very same nodes). A dict whose keys are bit for bit those of a dict sorted before is
// put in the order found then, since the sort looks at nothing but the keys. Large dicts are
// not remembered: their keys seldom repeat, and the memory would grow with them.
constexpr std::uint32_t kMinRememberedKeys = 4;
// Together with the fixed number of layouts this bounds the memory they take: at most 256 layouts
// of 256 keys each.
constexpr std::uint32_t kMaxRememberedKeys = 256;
constexpr std::size_t kRememberedLayouts = 256;  // a power of two

}  // namespace

namespace dict_sort {

// The order found for one dict's keys.
struct KeyLayout {
    // Text and tuple keys are kept as pointers into the arena. They stay usable because the
    // layouts live in the same Arena as the blocks, and an address is not handed out twice while
    // the tree lives.
    std::vector<PickleValue> keys;     // in reading order
    std::vector<std::uint32_t> order;  // reading places of the entries kept, in key order
};

}  // namespace dict_sort

// Scratch space the sorts of one tree share, kept with its arena.
struct SortScratch {
    std::vector<dict_sort::SortSlot> slots;
    std::vector<PickleEntry> entries;
    std::vector<std::uint32_t> kept;  // the order of a dict whose layout is not remembered
    std::vector<dict_sort::KeyLayout> layouts =
        std::vector<dict_sort::KeyLayout>(kRememberedLayouts);
};

namespace {

using dict_sort::KeyLayout;

// Picks the one place a dict's layout may be stored, from its size and its first, middle and last
// keys. Different dicts can land on the same place; same_keys then finds the difference and the
// newer layout replaces the older. The size must not be zero, as size - 1 is used as an index;
// sort_entries calls this only from kMinRememberedKeys on.
KeyLayout& layout_for(SortScratch& scratch, const PickleEntry* entries, std::uint32_t size) {
    std::uint64_t h = size;
    for (const std::uint32_t i : {0u, size / 2, size - 1})
        h = (h ^ PickleValueAccess::bits(entries[i].key)) * 0x9E3779B97F4A7C15ULL;
    // The mask stands for a remainder and works only while kRememberedLayouts is a power of two.
    return scratch.layouts[(h >> 32) & (kRememberedLayouts - 1)];
}

bool same_keys(const KeyLayout& layout, const PickleEntry* entries, std::uint32_t size) {
    // Also rejects a place never filled, whose key list is empty.
    if (layout.keys.size() != size) return false;
    for (std::uint32_t i = 0; i < size; ++i) {
        if (!PickleValueAccess::same_bits(layout.keys[i], entries[i].key)) return false;
    }
    return true;
}

// Puts the entries at `order` (reading places) first, in that order, and drops the rest.
void apply_order(PickleDictNode& node, std::span<const std::uint32_t> order, SortScratch& scratch) {
    // The entries go through a scratch copy because the order is a permutation of the same array;
    // moving them directly would overwrite entries still to be read. The node keeps its capacity,
    // so the room of dropped duplicates serves later entries.
    auto& moved = scratch.entries;
    moved.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        moved[i] = node.entries[order[i]];
    std::copy(moved.begin(), moved.end(), node.entries);
    node.size = static_cast<std::uint32_t>(order.size());
    node.sorted = true;
}

// Sorts the entries by key and keeps, of equal keys, the one added last.
void sort_entries(PickleDictNode& node, SortScratch& scratch) {
    PickleEntry* begin = node.entries;
    const std::uint32_t size = node.size;
    if (size <= 1) {
        node.sorted = true;
        return;
    }
    KeyLayout* layout = nullptr;
    if (size >= kMinRememberedKeys && size <= kMaxRememberedKeys) {
        layout = &layout_for(scratch, begin, size);
        if (same_keys(*layout, begin, size)) {
            // The stored places count in reading order, so they hold for any dict with these keys
            // in this order. Duplicates are dropped as before, since the layout lists only the
            // places kept; the values come from the dict at hand.
            apply_order(node, layout->order, scratch);
            return;
        }
    }
    // Already strictly ascending (no two keys equal): a key not above the one before it is
    // what is_sorted looks for.
    if (std::is_sorted(begin, begin + size,
                       [](const PickleEntry& later, const PickleEntry& earlier) {
                           return compare_sort_keys(later.key, earlier.key) <= 0;
                       })) {
        node.sorted = true;
        return;
    }
    auto& slots = scratch.slots;
    slots.resize(size);
    for (std::uint32_t i = 0; i < size; ++i)
        slots[i] = sort_slot(begin[i].key, i);
    std::sort(slots.begin(), slots.end(),
              [](const SortSlot& a, const SortSlot& b) { return head_of(a) < head_of(b); });
    // Runs of equal words are ordered by the keys themselves, equal keys by reading order.
    const auto by_key = [begin](const SortSlot& a, const SortSlot& b) {
        // Only reached for keys with equal words, for example "position_x" and "position_y", which
        // agree in their first eight bytes.
        if (const int c = compare_sort_keys(begin[a.index].key, begin[b.index].key); c != 0)
            return c < 0;
        return a.index < b.index;
    };
    // The first sort has brought equal words together, so sorting each run on its own completes
    // the order. A run of one is left alone, which is the usual case for short, distinct names.
    for (auto run = slots.begin(); run != slots.end();) {
        auto end = run + 1;
        while (end != slots.end() && end->word == run->word)
            ++end;
        if (end - run > 1) std::sort(run, end, by_key);
        run = end;
    }
    // Of a run of equal keys only the last, the one read last, stays.
    std::vector<std::uint32_t>& places = layout != nullptr ? layout->order : scratch.kept;
    places.clear();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i + 1 < slots.size()) {
            const SortSlot& a = slots[i];
            const SortSlot& b = slots[i + 1];
            // Equal keys have equal words, so comparing the words first spares most full
            // comparisons. An entry is skipped when its right neighbour has the same key; as equal
            // keys stand in reading order, the survivor is the one read last.
            if (a.word == b.word && compare_sort_keys(begin[a.index].key, begin[b.index].key) == 0)
                continue;
        }
        places.push_back(static_cast<std::uint32_t>(slots[i].index));
    }
    if (layout != nullptr) {
        // Has to happen before apply_order, which rearranges the entries: the layout needs the
        // keys in reading order, matching the places just stored.
        layout->keys.resize(size);
        for (std::uint32_t i = 0; i < size; ++i)
            layout->keys[i] = begin[i].key;
    }
    apply_order(node, places, scratch);
}

}  // namespace

// --- Dictionary view --------------------------------------------------------------------------

const PickleValue* PickleDict::find(std::string_view key) const {
    const PickleEntry* begin = entries_.data();
    const PickleEntry* end = begin + entries_.size();
    const int text_rank = kind_rank(PickleKind::Text);
    const PickleEntry* found = std::lower_bound(
        begin, end, key, [text_rank](const PickleEntry& entry, std::string_view wanted) {
            // Keys that are no text are placed by rank alone: numbers lie before every text,
            // tuples after. With the keys 1, "a", "c" and a tuple, a search for "b" stops at "c",
            // and the check below turns that into null. The kind has to be checked there as well,
            // since the search may stop at the tuple.
            if (entry.key.kind() != PickleKind::Text)
                return kind_rank(entry.key.kind()) < text_rank;
            const auto text = *entry.key.as_text();
            return compare_bytes(text.data(), text.size(), wanted.data(), wanted.size()) < 0;
        });
    if (found == end || found->key.kind() != PickleKind::Text || *found->key.as_text() != key)
        return nullptr;
    return &found->value;
}

// Lets callers read an object like a dict through its state. An object whose state is no dict
// counts as an empty dict, so nothing is returned only for values that are neither dict nor
// object.
std::optional<PickleDict> as_dict(const PickleValue& value) {
    if (const auto* node = value.dict_node()) return PickleDict(node);
    if (const auto* object = value.object()) {
        if (const auto* state = object->state.dict_node()) return PickleDict(state);
        return PickleDict(&kEmptyDict);
    }
    return std::nullopt;
}

// --- Tree -------------------------------------------------------------------------------------

struct PickleTree::Arena {
    std::vector<MemoryBlock> blocks;
    std::size_t next_block = kFirstBlock;
    std::size_t total = 0;
    SortScratch sort;
};

PickleTree::PickleTree() : arena_(std::make_unique<Arena>()) {}
// Defaulted here rather than in the class because destroying the arena needs the complete type,
// which only this file has.
PickleTree::~PickleTree() = default;

// Nodes keep their addresses, so values and views made before the move stay valid with the new
// tree. The other tree's pointers are cleared, or it could go on handing out memory from a block
// it no longer owns. Having lost its arena, it may only be destroyed or assigned to.
PickleTree::PickleTree(PickleTree&& other) noexcept
    : arena_(std::move(other.arena_)),
      next_(std::exchange(other.next_, nullptr)),
      block_end_(std::exchange(other.block_end_, nullptr)),
      root_(other.root_) {}

PickleTree& PickleTree::operator=(PickleTree&& other) noexcept {
    if (this != &other) {
        // Releases the arena held so far, and with it everything that values of the old tree point
        // to.
        arena_ = std::move(other.arena_);
        next_ = std::exchange(other.next_, nullptr);
        block_end_ = std::exchange(other.block_end_, nullptr);
        root_ = other.root_;
    }
    return *this;
}

// Counts whole blocks, including the unused rest of each, not just the bytes handed out.
std::size_t PickleTree::arena_bytes() const {
    return arena_->total;
}

void* PickleTree::allocate_block(std::size_t size, std::size_t align) {
    Arena& a = *arena_;
    // A large request gets a block of its own, so the current block goes on serving.
    if (size > kLargestBlock / 4) {
        a.blocks.push_back(MemoryBlock::allocate(size, MemoryBlock::Fill::Any));
        a.total += a.blocks.back().size();
        return a.blocks.back().data();
    }
    // Adding the alignment makes sure the request still fits after its start has been rounded up,
    // so the call to allocate at the end finds room and does not come back here for another block.
    // What was left of the previous block is not used any more.
    const std::size_t block = std::max(a.next_block, size + align);
    a.blocks.push_back(MemoryBlock::allocate(block, MemoryBlock::Fill::Any));
    a.total += a.blocks.back().size();
    next_ = a.blocks.back().data();
    block_end_ = next_ + a.blocks.back().size();
    a.next_block = std::min(a.next_block * 2, kLargestBlock);
    return allocate(size, align);
}

PickleValue PickleTree::text(std::string_view utf8) {
    char* chars = allocate_chars(utf8.size());
    // memcpy must not be given a null pointer even for zero bytes, and an empty view may hold one.
    if (!utf8.empty()) std::memcpy(chars, utf8.data(), utf8.size());
    return text_at(chars, static_cast<std::uint32_t>(utf8.size()));
}

PickleValue PickleTree::bytes(std::span<const std::uint8_t> bytes) {
    // Bytes and big integers are stored just like text, as an address and a length; only the kind
    // is changed afterwards.
    PickleValue v =
        text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    v.kind_ = PickleKind::Bytes;
    return v;
}

// Expects the shortest encoding of a number that does not fit in 64 bits and checks neither.
// compare_integers relies on both; integer_from_bytes is the way in for bytes of any length.
PickleValue PickleTree::big_int(std::span<const std::uint8_t> little_endian) {
    PickleValue v = bytes(little_endian);
    v.kind_ = PickleKind::BigInt;
    return v;
}

namespace {

// A container is one level deeper than its deepest item, and never less than the depth passed in:
// starting from 1, an item of depth 3 gives 4, and no items give 1.
std::uint32_t deepest(std::span<const PickleValue> items, std::uint32_t depth) {
    for (const auto& item : items)
        depth = std::max(depth, item.depth() + 1);
    return depth;
}

}  // namespace

PickleValue PickleTree::sequence(PickleKind kind, std::span<const PickleValue> items) {
    // The node is given its defaults first, so what is not set below, such as the key weight of a
    // list, has a defined value.
    auto* node = allocate_array<PickleSeqNode>(1);
    *node = PickleSeqNode{};
    node->items = allocate_array<PickleValue>(items.size());
    std::copy(items.begin(), items.end(), node->items);
    node->size = node->capacity = static_cast<std::uint32_t>(items.size());
    node->depth = deepest(items, 1);
    if (kind == PickleKind::Tuple) {
        // A tuple weighs one more than its items together: items of weight 1 and 3 give 5. Items
        // count each time they occur, even when they share a node, so a small pickle that nests
        // memoized tuples can reach a huge weight; stopping at the 32-bit maximum keeps the sum
        // from wrapping to a small one.
        std::uint64_t weight = 1;
        for (const auto& item : items)
            weight = std::min<std::uint64_t>(weight + key_weight(item), UINT32_MAX);
        node->key_weight = static_cast<std::uint32_t>(weight);
    }
    PickleValue v;
    v.kind_ = kind;
    v.data_.pointer = node;
    return v;
}

PickleValue PickleTree::tuple(std::span<const PickleValue> items) {
    return sequence(PickleKind::Tuple, items);
}

PickleValue PickleTree::list(std::span<const PickleValue> items) {
    return sequence(PickleKind::List, items);
}

PickleValue PickleTree::set(std::span<const PickleValue> items, bool frozen) {
    return sequence(frozen ? PickleKind::FrozenSet : PickleKind::Set, items);
}

PickleValue PickleTree::empty_dict() {
    auto* node = allocate_array<PickleDictNode>(1);
    *node = PickleDictNode{};
    PickleValue v;
    v.kind_ = PickleKind::Dict;
    v.data_.pointer = node;
    return v;
}

PickleValue PickleTree::dict(std::span<const PickleEntry> entries) {
    const PickleValue v = empty_dict();
    add_entries(v, entries);
    seal(v);
    return v;
}

PickleValue PickleTree::object(std::string_view module, std::string_view name, PickleValue args,
                               PickleValue state) {
    auto* node = allocate_array<PickleObjectNode>(1);
    *node = PickleObjectNode{};
    node->module = *text(module).as_text();
    node->name = *text(name).as_text();
    node->args = args;
    node->state = state;
    node->depth = std::max({1u, args.depth() + 1, state.depth() + 1});
    PickleValue v;
    v.kind_ = PickleKind::Object;
    v.data_.pointer = node;
    return v;
}

PickleValue PickleTree::class_reference(std::string_view module, std::string_view name) {
    PickleValue v = object(module, name, {}, {});
    // The node was allocated as a mutable object and is const only through the handle, so casting
    // the const away is allowed. The same holds for the other casts in the building methods.
    static_cast<PickleObjectNode*>(const_cast<void*>(v.data_.pointer))->class_reference = true;
    return v;
}

namespace {

// Room for `more` further items: a full block moves to a larger one in the arena (the old one
// is simply left behind, as a vector's would be freed).
template <class T, class Allocate>
void reserve_items(T*& items, std::uint32_t size, std::uint32_t& capacity, std::size_t more,
                   Allocate allocate) {
    if (size + more <= capacity) return;
    // At least doubling keeps the copying small over many single additions: a full array of 4 that
    // gets one more item grows to 8. Old arrays stay in the arena until the tree goes, and
    // together they take no more room than the newest one.
    const std::size_t wanted = std::max<std::size_t>(size + more, std::size_t{capacity} * 2);
    T* grown = allocate(wanted);
    if (size > 0) std::copy(items, items + size, grown);
    items = grown;
    capacity = static_cast<std::uint32_t>(wanted);
}

}  // namespace

std::uint32_t PickleTree::append(PickleValue list_or_set, std::span<const PickleValue> items) {
    auto* node = const_cast<PickleSeqNode*>(list_or_set.seq_node());
    if (node == nullptr) throw std::logic_error("append to a value that is no list or set");
    // Dicts are sealed as they are put into a container, so that those inside a list can be
    // searched without another pass over the tree. Other kinds pass through seal unchanged.
    for (const auto& item : items)
        seal(item);
    reserve_items(node->items, node->size, node->capacity, items.size(),
                  [this](std::size_t n) { return allocate_array<PickleValue>(n); });
    std::copy(items.begin(), items.end(), node->items + node->size);
    node->size += static_cast<std::uint32_t>(items.size());
    // The depth only ever grows. It is returned so that the caller can hold it against its nesting
    // limit.
    node->depth = deepest(items, node->depth);
    return node->depth;
}

PickleDictNode* PickleTree::room_for_entries(PickleValue dict, std::size_t more) {
    auto* node = const_cast<PickleDictNode*>(dict.dict_node());
    if (node == nullptr) throw std::logic_error("entries added to a value that is no dict");
    reserve_items(node->entries, node->size, node->capacity, more,
                  [this](std::size_t n) { return allocate_array<PickleEntry>(n); });
    return node;
}

namespace {

// Puts `count` entries, the i-th given by `entry_at(i)`, behind a dict's entries (its room made
// already): each key and value sealed, the depth raised past theirs, the dict left to be sorted.
template <class EntryAt>
std::uint32_t put_entries(PickleTree& tree, PickleDictNode& node, std::size_t count,
                          EntryAt entry_at) {
    if (count == 0) return node.depth;
    PickleEntry* out = node.entries + node.size;
    std::uint32_t depth = node.depth;
    for (std::size_t i = 0; i < count; ++i) {
        const PickleEntry entry = entry_at(i);
        tree.seal(entry.key);
        tree.seal(entry.value);
        *out++ = entry;
        depth = std::max({depth, entry.key.depth() + 1, entry.value.depth() + 1});
    }
    // The new entries stand behind the old ones even when the old ones have been sorted before, so
    // a key added again later still wins over its earlier value. Clearing the flag makes the next
    // seal sort once more.
    node.size += static_cast<std::uint32_t>(count);
    node.depth = depth;
    node.sorted = false;
    return depth;
}

}  // namespace

std::uint32_t PickleTree::add_entries(PickleValue dict, std::span<const PickleEntry> entries) {
    PickleDictNode* node = room_for_entries(dict, entries.size());
    return put_entries(*this, *node, entries.size(),
                       [entries](std::size_t i) { return entries[i]; });
}

std::uint32_t PickleTree::add_pairs(PickleValue dict, std::span<const PickleValue> pairs) {
    // Keys and values alternate, so {k1, v1, k2, v2} makes two entries. The division rounds down:
    // a last key without a value is ignored.
    const std::size_t count = pairs.size() / 2;
    PickleDictNode* node = room_for_entries(dict, count);
    return put_entries(*this, *node, count, [pairs](std::size_t i) {
        return PickleEntry{pairs[2 * i], pairs[2 * i + 1]};
    });
}

// May be called repeatedly: a dict already in order is not sorted again. It sorts only this dict,
// as the dicts added to it as keys or values were sealed by put_entries.
void PickleTree::seal(PickleValue value) {
    if (value.kind() != PickleKind::Dict) return;
    auto* node = const_cast<PickleDictNode*>(value.dict_node());
    if (!node->sorted) sort_entries(*node, arena_->sort);
    node->sealed = true;
}

// Null when the value is no object. Nothing here recomputes the node's depth, which object() took
// from the args and state it was given, so whoever replaces those through this pointer has to
// raise it.
PickleObjectNode* PickleTree::mutable_object(PickleValue object) {
    return const_cast<PickleObjectNode*>(object.object());
}

// --- Big integers -----------------------------------------------------------------------------

namespace {

// Two's complement negation in place.
void negate(std::vector<std::uint8_t>& bytes) {
    // Inverts every byte and adds one, passing the carry upwards; a carry out of the last byte is
    // dropped. 2C 01 (300) becomes D4 FE (-300).
    unsigned carry = 1;
    for (auto& byte : bytes) {
        const unsigned sum = static_cast<std::uint8_t>(~byte) + carry;
        byte = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
}

// Drops sign bytes that repeat the sign of the byte below them.
void shorten(std::vector<std::uint8_t>& bytes) {
    // The last byte may go only if the one below keeps the sign: 05 00 becomes 05 and FF FF
    // becomes FF, but 80 00 stays, since 80 alone would be -128 and not 128. One byte is always
    // left.
    while (bytes.size() > 1) {
        const std::uint8_t last = bytes.back();
        const bool below_negative = (bytes[bytes.size() - 2] & 0x80) != 0;
        if ((last == 0x00 && !below_negative) || (last == 0xFF && below_negative)) {
            bytes.pop_back();
        } else {
            break;
        }
    }
}

}  // namespace

std::string big_int_decimal(std::span<const std::uint8_t> little_endian) {
    std::vector<std::uint8_t> magnitude(little_endian.begin(), little_endian.end());
    const bool negative = big_int_negative(little_endian);
    // The result is read as unsigned from here on, so even the most negative number works: 80
    // stays 80 and means 128.
    if (negative) negate(magnitude);
    std::string digits;
    for (bool zero = false; !zero;) {
        unsigned remainder = 0;
        zero = true;
        // One long division by ten from the most significant byte down; the remainder is the next
        // digit from the right. For 300, stored as 2C 01, the passes leave 30, 3 and 0 and give
        // the digits 0, 0 and 3, reversed at the end. As the zero test comes after the pass, zero
        // itself still gives "0". The time grows with the square of the length.
        for (std::size_t i = magnitude.size(); i-- > 0;) {
            const unsigned current = (remainder << 8) | magnitude[i];
            magnitude[i] = static_cast<std::uint8_t>(current / 10);
            remainder = current % 10;
            if (magnitude[i] != 0) zero = false;
        }
        digits += static_cast<char>('0' + remainder);
    }
    if (negative) digits += '-';
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// Expects decimal digits after at most one minus sign; each character is turned into a digit
// without a check. The limbs hold the value to base 2^32, lowest first, and every digit multiplies
// the whole number by ten and adds itself.
std::vector<std::uint8_t> big_int_from_decimal(std::string_view decimal) {
    const bool negative = decimal.starts_with('-');
    if (negative) decimal.remove_prefix(1);
    std::vector<std::uint32_t> limbs{0};
    for (char c : decimal) {
        std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
        for (auto& limb : limbs) {
            // At most (2^32 - 1) * 10 + 9, which fits easily in 64 bits; the upper half is carried
            // into the next limb.
            const std::uint64_t value = std::uint64_t{limb} * 10 + carry;
            limb = static_cast<std::uint32_t>(value);
            carry = value >> 32;
        }
        if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    }
    std::vector<std::uint8_t> bytes;
    for (auto limb : limbs) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(limb >> (8 * i)));
    }
    // Without this byte a number such as 2^31 would have its top bit set and read as negative. For
    // -300 the five bytes 2C 01 00 00 00 are negated to D4 FE FF FF FF and shortened to D4 FE.
    bytes.push_back(0);  // room for the sign
    if (negative) negate(bytes);
    shorten(bytes);
    return bytes;
}

PickleValue PickleTree::integer_from_bytes(std::vector<std::uint8_t> little_endian) {
    if (little_endian.empty()) return PickleValue::integer(0);
    // Padding must go first: a small number in a long encoding would otherwise become a big
    // integer, and would then not compare equal to the same number stored in 64 bits.
    shorten(little_endian);
    if (little_endian.size() > 8) return big_int(little_endian);
    // Starts as all sign bits and then replaces the low bytes one at a time, so a short negative
    // number is extended correctly: D4 FE gives FFFFFFFFFFFFFED4, which is -300.
    std::uint64_t value = (little_endian.back() & 0x80) != 0 ? ~std::uint64_t{0} : 0;
    for (std::size_t i = 0; i < little_endian.size(); ++i) {
        value &= ~(std::uint64_t{0xFF} << (8 * i));
        value |= std::uint64_t{little_endian[i]} << (8 * i);
    }
    return PickleValue::integer(static_cast<std::int64_t>(value));
}

// --- Access and failure texts -----------------------------------------------------------------

std::string could_not_get(std::string_view key) {
    return "could not get " + std::string(key);
}
std::string not_f64(std::string_view key) {
    return std::string(key) + " is not a f64";
}
std::string not_i64(std::string_view key) {
    return std::string(key) + " is not an i64";
}
std::string not_string(std::string_view key) {
    return std::string(key) + " is not a String";
}
std::string not_bool(std::string_view key) {
    return std::string(key) + " is not a bool";
}
std::string not_dict(std::string_view key) {
    return std::string(key) + " is not a HashMap < (), ()>";
}

// A missing key and a value that is no number look the same to the caller; the require_ and
// optional_ functions tell them apart.
std::optional<float> get_f32(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    return found ? found->to_f32() : std::nullopt;
}

std::optional<std::string> get_text(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    if (found == nullptr) return std::nullopt;
    if (auto text = found->as_text()) return std::string(*text);
    return std::nullopt;
}

// Values that are no number are left out, so places in the result need not match those in the
// input: 1, "x", 2.5 gives two floats.
std::vector<float> collect_numbers(std::span<const PickleValue> values) {
    std::vector<float> out;
    for (const auto& value : values) {
        if (auto number = value.to_f32()) out.push_back(*number);
    }
    return out;
}

std::vector<std::string> collect_texts(std::span<const PickleValue> values) {
    std::vector<std::string> out;
    for (const auto& value : values) {
        if (auto text = value.as_text()) out.emplace_back(*text);
    }
    return out;
}

std::optional<PickleDict> get_dict(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    return found ? as_dict(*found) : std::nullopt;
}

namespace {

// The value under a required key, or the "could not get" failure.
ReadResult<PickleValue> required(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    if (found == nullptr) return fail(could_not_get(key));
    return *found;
}

}  // namespace

ReadResult<std::int64_t> require_i64(const PickleDict& dict, std::string_view key) {
    auto value = required(dict, key);
    if (!value) return fail(std::move(value).error());
    if (auto number = value->as_int()) return *number;
    return fail(not_i64(key));
}

ReadResult<bool> require_bool(const PickleDict& dict, std::string_view key) {
    auto value = required(dict, key);
    if (!value) return fail(std::move(value).error());
    if (auto flag = value->as_bool()) return *flag;
    return fail(not_bool(key));
}

ReadResult<std::string> require_text(const PickleDict& dict, std::string_view key) {
    auto value = required(dict, key);
    if (!value) return fail(std::move(value).error());
    if (auto text = value->as_text()) return std::string(*text);
    return fail(not_string(key));
}

ReadResult<double> require_f64(const PickleDict& dict, std::string_view key) {
    auto value = required(dict, key);
    if (!value) return fail(std::move(value).error());
    // Takes only a value pickled as a float: an integer 3 under the key fails with "is not a f64",
    // although get_f32 would accept it.
    if (auto number = value->as_f64()) return *number;
    return fail(not_f64(key));
}

ReadResult<PickleDict> require_dict(const PickleDict& dict, std::string_view key) {
    auto value = required(dict, key);
    if (!value) return fail(std::move(value).error());
    // An object passes as well and is read through its state, as as_dict describes.
    if (auto inner = as_dict(*value)) return *inner;
    return fail(not_dict(key));
}

namespace {

// The value under an optional key: nothing when missing or none.
const PickleValue* present(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = dict.find(key);
    return found == nullptr || found->is_none() ? nullptr : found;
}

}  // namespace

ReadResult<std::optional<std::int64_t>> optional_i64(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = present(dict, key);
    if (found == nullptr) return std::optional<std::int64_t>();
    if (auto number = found->as_int()) return std::optional<std::int64_t>(*number);
    return fail(not_i64(key));
}

ReadResult<std::optional<bool>> optional_bool(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = present(dict, key);
    if (found == nullptr) return std::optional<bool>();
    if (auto flag = found->as_bool()) return std::optional<bool>(*flag);
    return fail(not_bool(key));
}

ReadResult<std::optional<std::string>> optional_text(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = present(dict, key);
    if (found == nullptr) return std::optional<std::string>();
    if (auto text = found->as_text()) return std::optional<std::string>(std::string(*text));
    return fail(not_string(key));
}

ReadResult<std::optional<double>> optional_f64(const PickleDict& dict, std::string_view key) {
    const PickleValue* found = present(dict, key);
    if (found == nullptr) return std::optional<double>();
    if (auto number = found->as_f64()) return std::optional<double>(*number);
    return fail(not_f64(key));
}

// --- Debug text -------------------------------------------------------------------------------

namespace {

// Together with kDebugItems this bounds the output for large trees, and the depth of the recursion
// too.
constexpr std::uint32_t kDebugDepth = 6;
constexpr std::size_t kDebugItems = 8;

std::string float_text(double value) {
    std::string text = fmt::format("{}", value);
    // Whole numbers are formatted without a point, so 1 becomes "1.0" and is not taken for an
    // integer. The letters searched for also leave "1e+20", "inf" and "nan" as they are.
    if (text.find_first_of(".eEna") == std::string::npos) text += ".0";
    return text;
}

void append_debug(std::string& out, const PickleValue& value, std::uint32_t depth);

void append_items(std::string& out, std::span<const PickleValue> items, std::uint32_t depth) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        // Checked after the comma is written, so nine or more items show eight followed by ", ..",
        // while exactly eight are shown in full.
        if (i == kDebugItems) {
            out += "..";
            break;
        }
        append_debug(out, items[i], depth + 1);
    }
}

void append_debug(std::string& out, const PickleValue& value, std::uint32_t depth) {
    const std::string_view name = pickle_kind_name(value.kind());
    // Only values with a level of their own are cut off; a number or text this deep is still
    // printed, since it cannot lead any deeper.
    if (depth > kDebugDepth && value.depth() > 0) {
        out += name;
        out += "(..)";
        return;
    }
    switch (value.kind()) {
        case PickleKind::None:
            out += "None";
            return;
        case PickleKind::Bool:
            out += *value.as_bool() ? "Bool(true)" : "Bool(false)";
            return;
        case PickleKind::Int:
            out += fmt::format("I64({})", *value.as_int());
            return;
        case PickleKind::BigInt:
            out += "Int(" + big_int_decimal(value.big_int_bytes()) + ")";
            return;
        case PickleKind::F64:
            out += "F64(" + float_text(*value.as_f64()) + ")";
            return;
        case PickleKind::Bytes: {
            const auto bytes = *value.as_bytes();
            out += "Bytes(b";
            std::string shown;
            // At most 64 bytes are shown, and 256 for texts below; the two dots after the closing
            // quote mark a cut.
            for (auto byte : bytes.first(std::min<std::size_t>(bytes.size(), 64)))
                shown += static_cast<char>(byte);
            out += debug_quote(shown);
            out += bytes.size() > 64 ? "..)" : ")";
            return;
        }
        case PickleKind::Text: {
            const auto text = *value.as_text();
            out += "String(" + debug_quote(text.substr(0, 256));
            out += text.size() > 256 ? "..)" : ")";
            return;
        }
        case PickleKind::List:
        case PickleKind::Tuple:
        case PickleKind::Set:
        case PickleKind::FrozenSet:
            out += name;
            out += "([";
            append_items(out, value.elements(), depth);
            out += "])";
            return;
        case PickleKind::Dict: {
            out += "Dict({";
            const auto entries = PickleDict(value.dict_node()).entries();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (i > 0) out += ", ";
                if (i == kDebugItems) {
                    out += "..";
                    break;
                }
                append_debug(out, entries[i].key, depth + 1);
                out += ": ";
                append_debug(out, entries[i].value, depth + 1);
            }
            out += "})";
            return;
        }
        case PickleKind::Object: {
            const auto* object = value.object();
            out += "Object { module: " + debug_quote(object->module) +
                   ", class: " + debug_quote(object->name);
            // A reference to a class has no state of its own, so none is printed.
            if (!object->class_reference) {
                out += ", state: ";
                append_debug(out, object->state, depth + 1);
            }
            out += " }";
            return;
        }
    }
}

}  // namespace

std::string debug(const PickleValue& value) {
    std::string out;
    append_debug(out, value, 0);
    return out;
}

}  // namespace hullkit
