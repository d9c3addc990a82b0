// The unpickled value tree of the parameter database and the reads every record reader shares:
// the dictionary view `as_dict`, exact text-key look-ups, the getters `get_f32` and `get_text`,
// `collect_numbers` and `collect_texts`, and the failure texts of required keys and kinds.
//
// Sections: value (a 16-byte handle) · dictionary view · tree (arena and construction) · access
// and failure texts · debug text.
//
// A PickleValue is a handle into the PickleTree that made it: copying it shares the node, and it
// must not outlive its tree. Every node lives in the tree's arena, so building a tree is a run
// of bump allocations and freeing it drops a few large blocks, whatever its depth.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/result.hpp"

namespace hullkit {

// Containers (list, tuple, set, frozen set, dict, object) nest at most this deep; the reader
// refuses deeper data, so nothing that walks a tree recurses further.
inline constexpr std::uint32_t kMaxPickleNesting = 256;

enum class PickleKind : std::uint8_t {
    None,
    Bool,
    Int,     // signed 64-bit
    BigInt,  // outside the 64-bit range
    F64,
    Bytes,
    Text,  // UTF-8
    List,
    Tuple,
    Set,
    FrozenSet,
    Dict,
    Object,  // an instance of a class of the pickling program (or a bare class reference)
};

std::string_view pickle_kind_name(PickleKind kind);

struct PickleSeqNode;
struct PickleDictNode;
struct PickleObjectNode;
struct PickleEntry;

class PickleValue {
  public:
    constexpr PickleValue() = default;  // none
    static PickleValue boolean(bool value);
    static PickleValue integer(std::int64_t value);
    static PickleValue f64(double value);

    PickleKind kind() const { return kind_; }
    bool is_none() const { return kind_ == PickleKind::None; }
    // A float or a 64-bit integer.
    bool is_numeric() const { return kind_ == PickleKind::F64 || kind_ == PickleKind::Int; }

    std::optional<bool> as_bool() const;
    std::optional<std::int64_t> as_int() const;
    std::optional<double> as_f64() const;
    std::optional<std::string_view> as_text() const;
    std::optional<std::span<const std::uint8_t>> as_bytes() const;
    // A numeric value as a 32-bit float: an f64 narrowed, an integer converted to the nearest.
    std::optional<float> to_f32() const;

    // The elements of a list or a tuple.
    std::optional<std::span<const PickleValue>> as_sequence() const;
    std::optional<std::span<const PickleValue>> as_list() const;
    // The elements of a list, tuple, set or frozen set, in stored order.
    std::span<const PickleValue> elements() const;

    // A big integer as little-endian two's complement bytes.
    std::span<const std::uint8_t> big_int_bytes() const;
    const PickleObjectNode* object() const;
    const PickleDictNode* dict_node() const;
    const PickleSeqNode* seq_node() const;

    // Containers count one level each; scalars are 0.
    inline std::uint32_t depth() const;

    // Whether both handles name the same node of a tree (values held in the handle never do).
    bool same_node(const PickleValue& other) const;

  private:
    friend class PickleTree;
    friend struct PickleValueAccess;
    friend std::uint32_t key_weight(const PickleValue& key);

    PickleKind kind_ = PickleKind::None;
    std::uint32_t size_ = 0;  // text, bytes, big integer: their byte count
    union {
        std::int64_t integer;
        double number;
        const void* pointer;
    } data_{0};
};

struct PickleEntry {
    PickleValue key;
    PickleValue value;
};

// Order of dict keys: by kind first (none, bool, integers of both kinds, f64, bytes, text,
// tuple, then the unhashable kinds), then by value: numbers numerically, bytes and texts byte
// by byte (a text sorts before every longer text that begins with it), tuples element by
// element. Keys of the unhashable kinds compare equal among their kind and keep reading order.
// A node compared with itself is equal at once.
int compare_keys(const PickleValue& a, const PickleValue& b);

// What comparing a key can cost at most, counted in steps of compare_keys: 1 for a scalar or a
// container that is no tuple, one more for each 8 bytes of a text, bytes or big integer, and a
// tuple's elements summed (held at UINT32_MAX). A tuple that shares one element n times over
// weighs what walking it costs, not what its few bytes suggest.
inline std::uint32_t key_weight(const PickleValue& key);

struct PickleSeqNode {
    PickleValue* items = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::uint32_t depth = 1;
    std::uint32_t key_weight = 1;  // tuples: key_weight of the tuple, set when it is made
};

struct PickleDictNode {
    PickleEntry* entries = nullptr;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0;
    std::uint32_t depth = 1;
    bool sorted = true;
    bool sealed = false;  // sorted once already: entries added later need another sort
};

struct PickleObjectNode {
    std::string_view module;
    std::string_view name;
    PickleValue args;   // what the class was called with, when known
    PickleValue state;  // what BUILD gave it; none without
    std::uint32_t depth = 1;
    bool class_reference = false;  // a bare GLOBAL, not an instance
};

// In line: the reader asks it of every item it puts into a container.
std::uint32_t PickleValue::depth() const {
    switch (kind_) {
        case PickleKind::List:
        case PickleKind::Tuple:
        case PickleKind::Set:
        case PickleKind::FrozenSet:
            return static_cast<const PickleSeqNode*>(data_.pointer)->depth;
        case PickleKind::Dict:
            return static_cast<const PickleDictNode*>(data_.pointer)->depth;
        case PickleKind::Object:
            return static_cast<const PickleObjectNode*>(data_.pointer)->depth;
        default:
            return 0;
    }
}

// In line: the reader charges it for every key it puts into a dict.
std::uint32_t key_weight(const PickleValue& key) {
    switch (key.kind_) {
        case PickleKind::Text:
        case PickleKind::Bytes:
        case PickleKind::BigInt:
            return 1 + key.size_ / 8;
        case PickleKind::Tuple:
            return static_cast<const PickleSeqNode*>(key.data_.pointer)->key_weight;
        default:
            return 1;
    }
}

// --- Dictionary view --------------------------------------------------------------------------

// A dict's entries in ascending key order. Look-ups by text key compare bytes exactly.
class PickleDict {
  public:
    explicit PickleDict(const PickleDictNode* node) : entries_(node->entries, node->size) {}
    // Entries already in key order, such as a part of a dict's entries.
    explicit PickleDict(std::span<const PickleEntry> sorted) : entries_(sorted) {}

    std::span<const PickleEntry> entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const PickleValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

  private:
    std::span<const PickleEntry> entries_;
};

// A dict gives its own node; an object gives its state entries (none when it has no dict
// state); every other kind gives nothing.
std::optional<PickleDict> as_dict(const PickleValue& value);

// --- Tree -------------------------------------------------------------------------------------

// Owns every node of one tree. Movable; handles stay valid across a move.
class PickleTree {
  public:
    PickleTree();
    ~PickleTree();
    PickleTree(PickleTree&&) noexcept;
    PickleTree& operator=(PickleTree&&) noexcept;
    PickleTree(const PickleTree&) = delete;
    PickleTree& operator=(const PickleTree&) = delete;

    PickleValue root() const { return root_; }
    void set_root(PickleValue value) { root_ = value; }

    // Values copied into the tree. Texts must be valid UTF-8.
    PickleValue text(std::string_view utf8);
    PickleValue bytes(std::span<const std::uint8_t> bytes);
    PickleValue big_int(std::span<const std::uint8_t> little_endian);
    // An integer from little-endian two's complement bytes: the 64-bit kind when it fits,
    // else a big integer in its shortest form.
    PickleValue integer_from_bytes(std::vector<std::uint8_t> little_endian);
    PickleValue tuple(std::span<const PickleValue> items);
    PickleValue list(std::span<const PickleValue> items);
    PickleValue set(std::span<const PickleValue> items, bool frozen);
    // Sorted by key; of equal keys the later one stays.
    PickleValue dict(std::span<const PickleEntry> entries);
    // A dict to be filled by `add_entries`, sorted when first sealed.
    PickleValue empty_dict();
    PickleValue object(std::string_view module, std::string_view name, PickleValue args,
                       PickleValue state);
    PickleValue class_reference(std::string_view module, std::string_view name);

    // Growing containers while a tree is read. Each returns the container's depth after the
    // change. A dict left unsorted by `add_entries` is sorted by `seal`.
    std::uint32_t append(PickleValue list_or_set, std::span<const PickleValue> items);
    std::uint32_t add_entries(PickleValue dict, std::span<const PickleEntry> entries);
    // The same with keys and values alternating, as they stand on the reader's stack.
    std::uint32_t add_pairs(PickleValue dict, std::span<const PickleValue> pairs);
    void seal(PickleValue value);
    PickleObjectNode* mutable_object(PickleValue object);
    // Bytes in the arena, for values a reader assembles in place.
    char* allocate_chars(std::size_t size) {
        return static_cast<char*>(allocate(size == 0 ? 1 : size, 1));
    }
    PickleValue text_at(const char* chars, std::uint32_t size) {
        return at(PickleKind::Text, chars, size);
    }
    PickleValue bytes_at(const char* chars, std::uint32_t size) {
        return at(PickleKind::Bytes, chars, size);
    }

    std::size_t arena_bytes() const;

  private:
    struct Arena;
    // A bump in the current block, in line: a read makes millions of small nodes. `align` is a
    // power of two.
    void* allocate(std::size_t size, std::size_t align) {
        const auto next = reinterpret_cast<std::uintptr_t>(next_);
        const std::uintptr_t out = (next + align - 1) & ~(std::uintptr_t{align} - 1);
        if (next_ != nullptr && out + size <= reinterpret_cast<std::uintptr_t>(block_end_)) {
            next_ = reinterpret_cast<std::byte*>(out + size);
            return reinterpret_cast<void*>(out);
        }
        return allocate_block(size, align);
    }
    void* allocate_block(std::size_t size, std::size_t align);
    template <class T>
    T* allocate_array(std::size_t count) {
        return static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
    }
    static PickleValue at(PickleKind kind, const void* pointer, std::uint32_t size) {
        PickleValue v;
        v.kind_ = kind;
        v.size_ = size;
        v.data_.pointer = pointer;
        return v;
    }
    PickleValue sequence(PickleKind kind, std::span<const PickleValue> items);
    PickleDictNode* room_for_entries(PickleValue dict, std::size_t more);

    std::unique_ptr<Arena> arena_;
    std::byte* next_ = nullptr;  // free space of the current block: [next_, block_end_)
    std::byte* block_end_ = nullptr;
    PickleValue root_;
};

// Big integers as text: the decimal digits of little-endian two's complement bytes ("-" in
// front when negative), and the shortest such bytes of a decimal text with an optional "-".
std::string big_int_decimal(std::span<const std::uint8_t> little_endian);
std::vector<std::uint8_t> big_int_from_decimal(std::string_view decimal);

// --- Access and failure texts -----------------------------------------------------------------

// A failure of a record reader: its text.
template <class T>
using ReadResult = Result<T, std::string>;

// Assigns the value of a ReadResult expression to `target`, or returns its failure from the
// enclosing reader: the record readers' one way of passing a failure on.
#define HULLKIT_READ(target, expression)                                   \
    do {                                                                   \
        auto hullkit_read_ = (expression);                                 \
        if (!hullkit_read_) return fail(std::move(hullkit_read_).error()); \
        (target) = std::move(*hullkit_read_);                              \
    } while (false)

// "could not get <key>"
std::string could_not_get(std::string_view key);
// "<key> is not a f64", "… an i64", "… a String", "… a bool", "… a HashMap < (), ()>"
std::string not_f64(std::string_view key);
std::string not_i64(std::string_view key);
std::string not_string(std::string_view key);
std::string not_bool(std::string_view key);
std::string not_dict(std::string_view key);

std::optional<float> get_f32(const PickleDict& dict, std::string_view key);
std::optional<std::string> get_text(const PickleDict& dict, std::string_view key);
std::vector<float> collect_numbers(std::span<const PickleValue> values);
std::vector<std::string> collect_texts(std::span<const PickleValue> values);

// The value under the key viewed as a dict (missing or no dict: nothing).
std::optional<PickleDict> get_dict(const PickleDict& dict, std::string_view key);

// Required keys: missing fails with "could not get <key>", another kind (none included) with
// the kind's text.
ReadResult<std::int64_t> require_i64(const PickleDict& dict, std::string_view key);
ReadResult<bool> require_bool(const PickleDict& dict, std::string_view key);
ReadResult<std::string> require_text(const PickleDict& dict, std::string_view key);
ReadResult<double> require_f64(const PickleDict& dict, std::string_view key);
ReadResult<PickleDict> require_dict(const PickleDict& dict, std::string_view key);

// Optional keys of one strict kind: missing or none gives nothing, another kind fails with the
// kind's text.
ReadResult<std::optional<std::int64_t>> optional_i64(const PickleDict& dict, std::string_view key);
ReadResult<std::optional<bool>> optional_bool(const PickleDict& dict, std::string_view key);
ReadResult<std::optional<std::string>> optional_text(const PickleDict& dict, std::string_view key);
ReadResult<std::optional<double>> optional_f64(const PickleDict& dict, std::string_view key);

// An optional key's value, or `fallback` when it is missing or none; a failure passes through.
template <class T>
ReadResult<T> or_default(ReadResult<std::optional<T>> value, T fallback) {
    if (!value) return fail(std::move(value).error());
    return value->value_or(std::move(fallback));
}

// --- Debug text -------------------------------------------------------------------------------

// One line: I64(5), F64(5.0), String("x"), List([…]), Dict({…}), Object { … }. Long containers
// and deep nesting are cut with "..", so the text stays short whatever the value.
std::string debug(const PickleValue& value);

}  // namespace hullkit
