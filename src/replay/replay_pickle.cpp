/*
 * Decodes pickle bytes into JSON on a small stack machine and uses it to find one player's team id
 * in an arena-state call. The machine reads an opcode, takes its operands from the bytes or the
 * stack, and folds stacked items into the container below them until STOP hands back the top
 * value. Values on the stack and in the memo are paid for from one node budget, which keeps the
 * work in proportion to the input. The arena lookup cuts length-prefixed blobs off the arguments,
 * decodes the second and scans its pairs. Failures travel up as false or an empty optional.
 */
#include "replay/replay_pickle.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/decimal.hpp"
#include "core/text_util.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// A value on the machine's stack with the depth of its nesting, so containers stay shallow, and
// its weight: the nodes a copy of it makes, texts counted by their length.
struct Item {
    json value;
    int depth = 0;
    // Set on the placeholder that '(' pushes. pop() and put() refuse it and pop_to_mark() searches
    // for it, so a mark does not end up inside a container or the memo.
    bool mark = false;
    std::size_t weight = 1;
};

std::size_t weight_of(const json& value) {
    // A 20-byte text weighs 1 + 20 / 8 = 3. An array counts 1 whatever it holds, so this suits
    // fresh values; filled containers get their weight from add_to().
    return value.is_string() ? 1 + value.get_ref<const std::string&>().size() / 8 : 1;
}

class PickleMachine {
  public:
    // A 100-byte input gets 100 * 16 + 4096 = 5696 nodes. The bytes are viewed, not copied, and
    // must outlive the machine.
    explicit PickleMachine(std::string_view bytes)
        : bytes_(bytes), budget_(bytes.size() * kPickleNodesPerByte + kPickleNodeSlack) {}

    // Meant for one call per machine: position, stack and spent nodes are not reset, and the
    // result is moved off the stack. Bytes after STOP and items below the top value are ignored.
    PickleRead run() {
        PickleRead read;
        read.budget = budget_;
        while (at_ < bytes_.size()) {
            const std::size_t op_at = at_;
            const auto op = static_cast<unsigned char>(bytes_[at_++]);
            if (op == '.') {
                if (stack_.empty() || stack_.back().mark) {
                    read.error = "STOP without a value";
                } else {
                    read.value = std::move(stack_.back().value);
                }
                read.nodes = spent_;
                return read;
            }
            if (!step(op)) {
                // A text from fail() names the cause, so it wins over the generic message, which
                // gives the opcode's own offset, saved before operands moved at_.
                read.error = error_.empty()
                                 ? fmt::format("opcode 0x{:02x} at byte {} failed", op, op_at)
                                 : error_;
                read.nodes = spent_;
                return read;
            }
            // One check per step is enough, because an opcode adds at most one stack item and
            // put() bounds the memo index.
            if (stack_.size() > kMaxPickleStack || memo_.size() > kMaxPickleStack) {
                read.error = fmt::format("more than {} stack or memo items", kMaxPickleStack);
                read.nodes = spent_;
                return read;
            }
        }
        read.error = "data ends before STOP";
        read.nodes = spent_;
        return read;
    }

  private:
    bool fail(std::string text) {
        if (error_.empty()) error_ = std::move(text);
        return false;
    }
    // Charges `nodes` to the read's budget; false once it is spent.
    bool charge(std::size_t nodes) {
        // spent_ grows only here and stays within budget_, so the subtraction cannot wrap, while
        // spent_ + nodes might for a huge count.
        if (nodes <= budget_ - spent_) {
            spent_ += nodes;
            return true;
        }
        return fail(fmt::format("values need more than {} nodes for {} bytes of pickle", budget_,
                                bytes_.size()));
    }
    bool take(std::size_t count, std::string_view& out) {
        // Compares with what is left, since at_ + count could wrap for a large count. A short read
        // leaves at_ and out as they were.
        if (bytes_.size() - at_ < count) return false;
        out = bytes_.substr(at_, count);
        at_ += count;
        return true;
    }
    std::optional<std::uint64_t> take_le(std::size_t count) {
        std::string_view raw;
        if (!take(count, raw)) return std::nullopt;
        std::uint64_t value = 0;
        // Starts at the last byte, the most significant: bytes 01 02 give 0x02, then 0x0201 = 513.
        // Callers keep count at 8 or below; more would shift high bytes out.
        for (std::size_t i = count; i-- > 0;)
            value = (value << 8) | static_cast<unsigned char>(raw[i]);
        return value;
    }
    std::optional<std::string_view> take_line() {
        const std::size_t end = bytes_.find('\n', at_);
        // A line without its newline counts as cut off, even if its text looks whole.
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = bytes_.substr(at_, end - at_);
        at_ = end + 1;
        return line;
    }
    bool push(json value, int depth = 0) {
        const std::size_t weight = weight_of(value);
        if (!charge(weight)) return false;
        stack_.push_back({std::move(value), depth, false, weight});
        return true;
    }
    std::optional<Item> pop() {
        // The mark check keeps an opcode from taking operands from outside the group that is still
        // open.
        if (stack_.empty() || stack_.back().mark) return std::nullopt;
        Item item = std::move(stack_.back());
        stack_.pop_back();
        return item;
    }
    // The items above the topmost mark, the mark removed.
    std::optional<std::vector<Item>> pop_to_mark() {
        auto mark =
            std::find_if(stack_.rbegin(), stack_.rend(), [](const Item& i) { return i.mark; });
        if (mark == stack_.rend()) return std::nullopt;
        // base() points just past the mark. With the mark at index 2 of 5 items, first is index 3:
        // items 3 and 4 are moved out, and erasing from first - 1 drops the mark with the emptied
        // slots.
        const auto first = mark.base();
        std::vector<Item> items(std::make_move_iterator(first),
                                std::make_move_iterator(stack_.end()));
        stack_.erase(first - 1, stack_.end());
        return items;
    }
    bool add_to(Item& container, std::vector<Item>& items) {
        // An opaque object is a null here, not an array, so an opcode that tries to fill one fails
        // the read.
        if (!container.value.is_array()) return false;
        for (Item& item : items) {
            // A list of plain values gets depth 1, a list around it depth 2. The items were
            // charged when they were made, so their weight is summed without a new charge.
            container.depth = std::max(container.depth, item.depth + 1);
            container.weight += item.weight;
            container.value.push_back(std::move(item.value));
        }
        // Copying a json value recurses through its levels, so this also bounds that recursion.
        // Memo copies keep their depth, so nesting built from them is counted too.
        if (container.depth > kMaxPickleDepth)
            return fail(fmt::format("values nested deeper than {} levels", kMaxPickleDepth));
        return true;
    }
    bool append(std::vector<Item> items) {
        if (stack_.empty() || stack_.back().mark) return false;
        return add_to(stack_.back(), items);
    }
    // Items alternate key and value, so an odd count fails. Pairs are appended without a lookup: a
    // repeated key adds a second pair and does not replace the first.
    bool set_items(std::vector<Item> items) {
        if (items.size() % 2 != 0) return false;
        std::vector<Item> pairs;
        for (std::size_t i = 0; i < items.size(); i += 2) {
            // Pays for the pair's own array, which no push() charged. Two integers make a pair of
            // weight 1 + 1 + 1 = 3 and depth 1.
            if (!charge(1)) return false;
            const int depth = std::max(items[i].depth, items[i + 1].depth) + 1;
            const std::size_t weight = 1 + items[i].weight + items[i + 1].weight;
            pairs.push_back(
                {json::array({std::move(items[i].value), std::move(items[i + 1].value)}), depth,
                 false, weight});
        }
        return append(std::move(pairs));
    }
    // Goes to the stack directly, because push() would weigh the filled array as 1 and make later
    // memo copies too cheap.
    bool tuple(std::vector<Item> items) {
        if (!charge(1)) return false;
        Item tuple{json::array(), 0, false, 1};
        if (!add_to(tuple, items)) return false;
        stack_.push_back(std::move(tuple));
        return true;
    }
    bool tuple_of(std::size_t count) {
        if (stack_.size() < count) return false;
        std::vector<Item> items;
        for (std::size_t i = 0; i < count; ++i) {
            auto item = pop();
            if (!item) return false;
            // Items come off last first, so each goes to the front: a, b, c on the stack stay a,
            // b, c in the tuple.
            items.insert(items.begin(), std::move(*item));
        }
        return tuple(std::move(items));
    }
    // Leaves the value on the stack. A cut-off index arrives as none and fails here, so the opcode
    // cases pass take_le() straight in.
    bool put(std::optional<std::uint64_t> index) {
        if (!index || stack_.empty() || stack_.back().mark || *index > kMaxPickleStack)
            return false;
        // The memo holds a copy: the stored value may still grow on the stack.
        if (!charge(stack_.back().weight)) return false;
        // Slots skipped over by a large index cost as much as values.
        if (memo_.size() <= *index) {
            // Index 9 with 4 slots in the memo costs 10 - 4 = 6 nodes on top of the value's
            // weight.
            if (!charge(*index + 1 - memo_.size())) return false;
            memo_.resize(*index + 1);
        }
        memo_[*index] = stack_.back();
        return true;
    }
    bool get(std::optional<std::uint64_t> index) {
        if (!index || *index >= memo_.size()) return false;
        if (!charge(memo_[*index].weight)) return false;
        stack_.push_back(memo_[*index]);
        return true;
    }

    bool step(unsigned char op) {
        std::string_view raw;
        switch (op) {
            case 0x80:
                return take(1, raw);  // PROTO
            case '(':
                stack_.push_back({json(), 0, true, 0});
                return true;
            case ']':
            case ')':
                return push(json::array());
            // The same empty array as for a list; from here on a dict differs only in being filled
            // with pairs.
            case '}':
                return push(json::array());
            case 'a': {
                auto item = pop();
                if (!item) return false;
                std::vector<Item> items;
                items.push_back(std::move(*item));
                return append(std::move(items));
            }
            case 'e': {
                auto items = pop_to_mark();
                return items && append(std::move(*items));
            }
            case 's': {
                // The value lies above its key, so it comes off first; set_items() needs the key
                // first again.
                auto value = pop();
                auto key = pop();
                if (!value || !key) return false;
                std::vector<Item> items;
                items.push_back(std::move(*key));
                items.push_back(std::move(*value));
                return set_items(std::move(items));
            }
            case 'u': {
                auto items = pop_to_mark();
                return items && set_items(std::move(*items));
            }
            case 't': {
                auto items = pop_to_mark();
                return items && tuple(std::move(*items));
            }
            case 0x85:
                return tuple_of(1);
            case 0x86:
                return tuple_of(2);
            case 0x87:
                return tuple_of(3);
            case 'J': {
                auto v = take_le(4);
                // The cast to 32 bits makes the top bit a sign: FF FF FF FF is 4294967295 unsigned
                // and becomes -1.
                return v && push(static_cast<std::int32_t>(static_cast<std::uint32_t>(*v)));
            }
            case 'K': {
                auto v = take_le(1);
                return v && push(*v);
            }
            case 'M': {
                auto v = take_le(2);
                return v && push(*v);
            }
            case 0x8a: {  // LONG1: little-endian two's complement of n bytes
                auto n = take_le(1);
                if (!n || *n > 8) return false;
                // No bytes at all mean 0, and the sign test below would have no top bit to look
                // at.
                if (*n == 0) return push(0);
                auto v = take_le(*n);
                if (!v) return false;
                std::uint64_t value = *v;
                // Fills the unread high bytes with the sign. For n = 1 and byte FF, bit 7 is set,
                // so ones go in from bit 8 up and the result is -1. With n = 8 nothing is left to
                // fill, and a shift by 64 would be undefined.
                if (*n < 8 && (value >> (*n * 8 - 1)) & 1) value |= ~std::uint64_t{0} << (*n * 8);
                return push(static_cast<std::int64_t>(value));
            }
            case 'I':
            case 'L': {
                auto line = take_line();
                if (!line) return false;
                std::string_view text = trim_ascii(*line);
                if (!text.empty() && text.back() == 'L') text.remove_suffix(1);
                // Under I, the texts 01 and 00 are booleans, so they are tested before the number
                // parsers see them.
                if (op == 'I' && text == "01") return push(true);
                if (op == 'I' && text == "00") return push(false);
                if (auto v = parse_decimal_i64(text)) return push(*v);
                if (auto v = parse_decimal_u64(text)) return push(*v);
                return false;
            }
            case 'G': {
                auto v = take_le(8);
                if (!v) return false;
                // The double is stored with its most significant byte first, but take_le() read it
                // the other way round, so the bytes are reversed before the bits are copied. 3F F0
                // followed by six zero bytes gives 1.0.
                std::uint64_t big = 0;
                for (int i = 0; i < 8; ++i)
                    big = (big << 8) | ((*v >> (i * 8)) & 0xFF);
                double value;
                std::memcpy(&value, &big, sizeof value);
                return push(value);
            }
            case 'U':
            case 'T':
            case 'X':
            case 0x8c: {
                auto n = take_le(op == 'U' || op == 0x8c ? 1 : 4);
                if (!n || !take(*n, raw)) return false;
                return push(utf8_lossy(raw));
            }
            case 0x88:
                return push(true);
            case 0x89:
                return push(false);
            case 'N':
                return push(nullptr);
            case 'q':
                return put(take_le(1));
            case 'r':
                return put(take_le(4));
            case 'h':
                return get(take_le(1));
            case 'j':
                return get(take_le(4));
            case 'p':
            case 'g': {
                auto line = take_line();
                if (!line) return false;
                auto index = parse_decimal_u64(trim_ascii(*line));
                return op == 'p' ? put(index) : get(index);
            }
            case 'c': {  // GLOBAL: a class named by two lines, kept as an opaque object
                // Both lines must be read, though neither is kept, so that at_ lands on the next
                // opcode.
                auto module = take_line();
                auto name = take_line();
                return module && name && push(nullptr);
            }
            case 0x81:
            case 'R': {  // NEWOBJ, REDUCE: an opaque object
                auto args = pop();
                auto callable = pop();
                return args && callable && push(nullptr);
            }
            case 'b':
                // The object below the state stays on the stack as the result.
                return pop().has_value();  // BUILD: the state is dropped
            default:
                return false;
        }
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    std::vector<Item> stack_;
    std::vector<Item> memo_;
    std::size_t budget_ = 0;
    std::size_t spent_ = 0;
    std::string error_;
};

// Argument blobs: a one-byte length, or 0xFF followed by a three-byte length.
std::optional<std::string_view> take_blob(std::string_view& bytes) {
    if (bytes.empty()) return std::nullopt;
    std::size_t length = static_cast<unsigned char>(bytes[0]);
    std::size_t header = 1;
    // FE is the largest one-byte length. FF 2C 01 00 means 0x2C + 0x01 * 256 = 300 bytes after a
    // 4-byte header.
    if (length == 0xFF) {
        if (bytes.size() < 4) return std::nullopt;
        length = static_cast<unsigned char>(bytes[1]) | static_cast<unsigned char>(bytes[2]) << 8 |
                 static_cast<std::size_t>(static_cast<unsigned char>(bytes[3])) << 16;
        header = 4;
    }
    // Nothing is cut off until the whole blob is known to be there, so a failure leaves the
    // caller's view unchanged.
    if (bytes.size() - header < length) return std::nullopt;
    std::string_view blob = bytes.substr(header, length);
    bytes.remove_prefix(header + length);
    return blob;
}

// Name key → team key in each older and newer player layout.
std::optional<std::int64_t> team_key_for_name_key(std::int64_t name_key) {
    // The distance is 10 for keys 22 and 23 but 11 for 24 and 25, so no single offset would do.
    switch (name_key) {
        case 22:
            return 32;
        case 23:
            return 33;
        case 24:
            return 35;
        case 25:
            return 36;
        default:
            return std::nullopt;
    }
}

}  // namespace

PickleRead read_pickle_counted(std::string_view bytes) {
    return PickleMachine(bytes).run();
}

std::optional<json> read_pickle(std::string_view bytes) {
    return PickleMachine(bytes).run().value;
}

std::optional<std::int64_t> arena_state_team(std::string_view arguments,
                                             const std::string& player_name) {
    if (arguments.size() < 9) return std::nullopt;
    arguments.remove_prefix(9);  // arena unique id, battle kind
    // Read only to move past it; the player list is in the next blob.
    if (!take_blob(arguments)) return std::nullopt;
    const std::optional<std::string_view> list_blob = take_blob(arguments);
    if (!list_blob) return std::nullopt;
    const std::optional<json> players = read_pickle(*list_blob);
    if (!players || !players->is_array()) return std::nullopt;
    for (const json& player : *players) {
        if (!player.is_array()) continue;
        std::optional<std::int64_t> team_key;
        // Two passes, because the name's key decides which key holds the team, and this way the
        // order of the pairs does not matter.
        for (const json& pair : player) {
            if (pair.is_array() && pair.size() == 2 && pair[0].is_number_integer() &&
                pair[1].is_string() && pair[1].get<std::string>() == player_name)
                team_key = team_key_for_name_key(pair[0].get<std::int64_t>());
        }
        if (!team_key) continue;
        for (const json& pair : player) {
            // Small keys are stored as unsigned numbers by the machine; json compares them with
            // the signed team_key by value.
            if (pair.is_array() && pair.size() == 2 && pair[0] == *team_key &&
                pair[1].is_number_integer())
                return pair[1].get<std::int64_t>();
        }
    }
    return std::nullopt;
}

}  // namespace tidebell
