/*
 * Describes Python values as Pv trees and turns them into what the tests need. A tree goes one of
 * two ways: write_pickle serialises it to pickle bytes through Writer, or tree_of builds the
 * PickleTree directly, and canonical renders a parsed value as text so that the two can be
 * compared. The parameter builders compose larger dicts out of param, dict and with, and
 * game_params_file wraps a finished pickle as GameParams.data. Parameters, entity definitions and
 * translations refer to one another by plain names, so a name changed in one place has to change
 * in the others.
 */
#include "support/game_params.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "data/utf8.hpp"

namespace hullkit::testing {

// --- Value descriptions -----------------------------------------------------------------------

Pv none() {
    return Pv();
}

// The raw bytes travel in the same field as text; only the kind tells the two apart, and build and
// Writer pick the encoding by it.
Pv bytes(std::string content) {
    Pv v;
    v.kind = Pv::Kind::Bytes;
    v.text = std::move(content);
    return v;
}

// Keeps the decimal digits as they are. They become binary only in build or in Writer, so a value
// wider than 64 bits loses nothing here.
Pv big_int(std::string decimal) {
    Pv v;
    v.kind = Pv::Kind::BigInt;
    v.text = std::move(decimal);
    return v;
}

namespace {

Pv sequence(Pv::Kind kind, std::vector<Pv> items) {
    Pv v;
    v.kind = kind;
    v.items = std::move(items);
    return v;
}

}  // namespace

Pv list(std::vector<Pv> items) {
    return sequence(Pv::Kind::List, std::move(items));
}

Pv tuple(std::vector<Pv> items) {
    return sequence(Pv::Kind::Tuple, std::move(items));
}

// Items stay in the order given and duplicates are kept, so the writer emits exactly what the test
// listed.
Pv set(std::vector<Pv> items, bool frozen) {
    return sequence(frozen ? Pv::Kind::FrozenSet : Pv::Kind::Set, std::move(items));
}

Pv dict(std::vector<std::pair<Pv, Pv>> entries) {
    Pv v;
    v.kind = Pv::Kind::Dict;
    v.entries = std::move(entries);
    return v;
}

// A None state is stored as a null pointer, not as a None value: the writer then emits no state
// for the object, while build still hands the tree a None.
Pv object(std::string module, std::string name, Pv state) {
    Pv v;
    v.kind = Pv::Kind::Object;
    v.module = std::move(module);
    v.text = std::move(name);
    if (state.kind != Pv::Kind::None) v.state = std::make_shared<Pv>(std::move(state));
    return v;
}

// Takes the dict by value, so the caller's copy is untouched. An existing entry is removed first
// and the new one appended, so a replaced key moves to the end and appears once.
Pv with(Pv dict, const std::string& key, Pv value) {
    dict = without(std::move(dict), key);
    dict.entries.emplace_back(Pv(key), std::move(value));
    return dict;
}

// Removes each entry whose key is this text. Keys of other kinds stay, so an integer 2 survives
// without(d, "2"), and a missing key leaves the dict unchanged.
Pv without(Pv dict, const std::string& key) {
    std::erase_if(dict.entries, [&](const auto& entry) {
        return entry.first.kind == Pv::Kind::Text && entry.first.text == key;
    });
    return dict;
}

// Works bottom-up: children are built in the tree first and the container is then made from their
// values. Recursion is as deep as the description is nested.
PickleValue build(PickleTree& tree, const Pv& value) {
    switch (value.kind) {
        case Pv::Kind::None:
            return {};
        case Pv::Kind::Bool:
            return PickleValue::boolean(value.integer != 0);
        case Pv::Kind::Int:
            return PickleValue::integer(value.integer);
        case Pv::Kind::BigInt:
            return tree.big_int(big_int_from_decimal(value.text));
        case Pv::Kind::F64:
            return PickleValue::f64(value.number);
        case Pv::Kind::Bytes:
            return tree.bytes(
                {reinterpret_cast<const std::uint8_t*>(value.text.data()), value.text.size()});
        case Pv::Kind::Text:
            return tree.text(value.text);
        case Pv::Kind::List:
        case Pv::Kind::Tuple:
        case Pv::Kind::Set:
        case Pv::Kind::FrozenSet: {
            std::vector<PickleValue> items;
            for (const auto& item : value.items)
                items.push_back(build(tree, item));
            if (value.kind == Pv::Kind::List) return tree.list(items);
            if (value.kind == Pv::Kind::Tuple) return tree.tuple(items);
            return tree.set(items, value.kind == Pv::Kind::FrozenSet);
        }
        case Pv::Kind::Dict: {
            std::vector<PickleEntry> entries;
            // Members of a braced list are evaluated left to right, so the key enters the tree
            // before its value.
            for (const auto& [key, item] : value.entries)
                entries.push_back({build(tree, key), build(tree, item)});
            return tree.dict(entries);
        }
        case Pv::Kind::Object:
            // The stored null pointer of a stateless object turns back into None here.
            return tree.object(value.module, value.text, {},
                               value.state ? build(tree, *value.state) : PickleValue());
    }
    return {};
}

// Gives one text per value so that trees can be compared as strings. Each kind has its own marks,
// so 1, True and 1.0 come out as "1", "True" and "f:3ff0000000000000".
std::string canonical(const PickleValue& value) {
    char hex[24];
    switch (value.kind()) {
        case PickleKind::None:
            return "None";
        case PickleKind::Bool:
            return *value.as_bool() ? "True" : "False";
        case PickleKind::Int:
            return std::to_string(*value.as_int());
        case PickleKind::BigInt:
            return big_int_decimal(value.big_int_bytes());
        case PickleKind::F64: {
            std::uint64_t bits;
            const double number = *value.as_f64();
            // Floats are shown by their bit pattern, which avoids rounding in print and keeps 0.0
            // and -0.0 apart.
            std::memcpy(&bits, &number, 8);
            std::snprintf(hex, sizeof hex, "f:%016llx", static_cast<unsigned long long>(bits));
            return hex;
        }
        case PickleKind::Bytes: {
            std::string out = "b";
            const auto content = *value.as_bytes();
            // Two digits per byte keep the text unambiguous: the bytes 00 and ff give "b00ff".
            for (auto byte : content) {
                std::snprintf(hex, sizeof hex, "%02x", byte);
                out += hex;
            }
            return out;
        }
        case PickleKind::Text:
            return "s'" + std::string(*value.as_text()) + "'";
        case PickleKind::List:
        case PickleKind::Tuple:
        case PickleKind::Set:
        case PickleKind::FrozenSet: {
            const char* open = value.kind() == PickleKind::List    ? "["
                               : value.kind() == PickleKind::Tuple ? "("
                               : value.kind() == PickleKind::Set   ? "set{"
                                                                   : "frozenset{";
            const char* close = value.kind() == PickleKind::List    ? "]"
                                : value.kind() == PickleKind::Tuple ? ")"
                                                                    : "}";
            std::string out = open;
            const auto items = value.elements();
            // Elements are joined in the order the value holds them, without sorting, so a change
            // of order shows up as a difference.
            for (std::size_t i = 0; i < items.size(); ++i)
                out += (i > 0 ? "," : "") + canonical(items[i]);
            return out + close;
        }
        case PickleKind::Dict: {
            std::string out = "{";
            const auto entries = as_dict(value)->entries();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                out += (i > 0 ? "," : "") + canonical(entries[i].key) + ":" +
                       canonical(entries[i].value);
            }
            return out + "}";
        }
        case PickleKind::Object: {
            // The state is rendered by the same function, so an object m.C without state reads
            // "obj(m.C|None)".
            const auto* object = value.object();
            return "obj(" + std::string(object->module) + "." + std::string(object->name) + "|" +
                   canonical(object->state) + ")";
        }
    }
    // Reached only by a kind outside the cases above; each of them returns.
    return "?";
}

// The root is set after the whole description has been built, since it is the value that the
// outermost build call returns.
PickleTree tree_of(const Pv& value) {
    PickleTree tree;
    tree.set_root(build(tree, value));
    return tree;
}

// --- Pickles ----------------------------------------------------------------------------------

namespace {

constexpr std::size_t kBatch = 1000;  // items per APPENDS / SETITEMS, as Python writes them

// Emits a pickle in one pass over the description, choosing opcodes by protocol. The output, the
// memo counter and the table of texts already written are shared by the methods, so the order of
// calls fixes both the bytes and the memo ids. Only texts are referred back to; a container that
// occurs twice is written out twice.
class Writer {
  public:
    explicit Writer(const PickleOptions& options) : o_(options) {}

    // Protocols 0 and 1 have no version header, so the 0x80 opcode appears from 2 on. The buffer
    // is moved out at the end, which makes a Writer good for one value only.
    Bytes finish(const Pv& value) {
        if (o_.protocol >= 2) {
            op(0x80);
            byte(static_cast<std::uint8_t>(o_.protocol));
        }
        write(value);
        op('.');
        return std::move(out_);
    }

  private:
    // Protocol 0 writes arguments as text lines; from 1 on they are binary with explicit lengths.
    bool binary() const { return o_.protocol >= 1; }

    void op(std::uint8_t code) { out_.push_back(code); }
    void byte(std::uint8_t value) { out_.push_back(value); }
    void raw(std::string_view bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    // Writes the low byte first: 258 in width 4 becomes 02 01 00 00. Higher bytes that do not fit
    // the width are dropped, so callers pick the width by the value's range.
    void le(std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // The newline ends the argument, so the text must not contain one itself; the two escaping
    // functions below see to that for strings.
    void line(std::string_view text) {
        raw(text);
        byte('\n');
    }

    // Stores the value just written under the next memo id.
    std::uint64_t memoize() {
        // The id is counted even when memo opcodes are switched off. With them on, each call must
        // match one opcode: protocol 4's 0x94 carries no id, and the reader numbers entries by how
        // many it has stored so far, so a skipped or extra call would shift later references.
        const std::uint64_t id = next_id_++;
        if (!o_.memo) return id;
        if (o_.protocol >= 4) {
            op(0x94);
        } else if (!binary()) {
            op('p');
            line(std::to_string(id));
        } else if (id < 256) {
            op('q');
            byte(static_cast<std::uint8_t>(id));
        } else {
            op('r');
            le(id, 4);
        }
        return id;
    }
    // Mirrors the id forms of memoize, but protocol 4 has no form of its own here: references name
    // their id explicitly there too.
    void get(std::uint64_t id) {
        if (!binary()) {
            op('g');
            line(std::to_string(id));
        } else if (id < 256) {
            op('h');
            byte(static_cast<std::uint8_t>(id));
        } else {
            op('j');
            le(id, 4);
        }
    }

    void global(const std::string& module, const std::string& name) {
        // Protocol 4 takes module and name from the stack as two strings, earlier ones as two text
        // lines. The strings go through unicode and not text, so they use no memo id; only the
        // resulting global does.
        if (o_.protocol >= 4) {
            unicode(module);
            unicode(name);
            op(0x93);
        } else {
            op('c');
            line(module);
            line(name);
        }
        memoize();
    }

    // Picks the shortest form that holds the value: 255 is K ff, 256 is M 00 01, 65536 is J 00 00
    // 01 00. The one- and two-byte forms are unsigned, so a negative number goes to J even when it
    // is small.
    void integer(std::int64_t value) {
        if (!binary()) {
            if (value >= INT32_MIN && value <= INT32_MAX) {
                op('I');
                line(std::to_string(value));
            } else {
                op('L');
                line(std::to_string(value) + "L");
            }
        } else if (value >= 0 && value < 256) {
            op('K');
            byte(static_cast<std::uint8_t>(value));
        } else if (value >= 0 && value < 65536) {
            op('M');
            le(static_cast<std::uint64_t>(value), 2);
        } else if (value >= INT32_MIN && value <= INT32_MAX) {
            op('J');
            // Narrowing to 32 bits signed and then unsigned keeps the two's complement pattern: -2
            // is written as fe ff ff ff.
            le(static_cast<std::uint32_t>(static_cast<std::int32_t>(value)), 4);
        } else {
            // Past 32 bits the number takes the long form by way of its decimal text, sharing the
            // conversion used for BigInt.
            long_bytes(big_int_from_decimal(std::to_string(value)));
        }
    }
    // The bytes go out unchanged, so they must already be what the opcode reads: little-endian
    // two's complement. The length field has one byte up to 255 bytes and four above that.
    void long_bytes(const Bytes& bytes) {
        if (bytes.size() < 256) {
            op(0x8a);
            byte(static_cast<std::uint8_t>(bytes.size()));
        } else {
            op(0x8b);
            le(bytes.size(), 4);
        }
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

    void number(double value) {
        if (!binary()) {
            char text[40];
            // Seventeen significant digits are enough to read back the same double.
            std::snprintf(text, sizeof text, "%.17g", value);
            op('F');
            line(text);
            return;
        }
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        op('G');
        // Unlike the other binary numbers, the float opcode is big-endian, so the loop runs from
        // the high byte down: 1.0 is 3f f0 and six zero bytes.
        for (int i = 7; i >= 0; --i)
            byte(static_cast<std::uint8_t>(bits >> (8 * i)));
    }

    // A text as a protocol-2+ unicode opcode (no memo).
    void unicode(std::string_view text) {
        // The one-byte length exists from protocol 4 on; longer texts and protocols 1 to 3 use the
        // four-byte one. Lengths count UTF-8 bytes, not characters.
        if (o_.protocol >= 4 && text.size() < 256) {
            op(0x8c);
            byte(static_cast<std::uint8_t>(text.size()));
        } else if (binary()) {
            op('X');
            le(text.size(), 4);
        } else {
            op('V');
            line(raw_unicode_escape(text));
            // The escaped line is already complete, so falling through would append the text a
            // second time.
            return;
        }
        raw(text);
    }

    // Turns UTF-8 into the line format of protocol 0: characters up to U+00FF as one Latin-1 byte,
    // higher ones as escapes. The text must be valid UTF-8, because continuation bytes are read
    // without a check of the length.
    static std::string raw_unicode_escape(std::string_view text) {
        std::string out;
        char escape[12];
        for (std::size_t i = 0; i < text.size();) {
            // Decode one UTF-8 character.
            const auto lead = static_cast<std::uint8_t>(text[i]);
            std::uint32_t cp = lead;
            std::size_t n = 1;
            // The lead byte gives both the length and the top bits. For the euro sign E2 82 AC it
            // leaves 2 with n = 3, and the two following bytes add six bits each to make 20AC.
            if (lead >= 0xF0) {
                cp = lead & 0x07;
                n = 4;
            } else if (lead >= 0xE0) {
                cp = lead & 0x0F;
                n = 3;
            } else if (lead >= 0xC0) {
                cp = lead & 0x1F;
                n = 2;
            }
            for (std::size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
            i += n;
            // Four hex digits cannot hold a character beyond U+FFFF, so it needs the eight-digit
            // form. That is ten characters and a zero byte, which fits the buffer.
            if (cp > 0xFFFF) {
                std::snprintf(escape, sizeof escape, "\\U%08x", cp);
                out += escape;
            } else if (cp > 0xFF || cp == '\\' || cp == '\n' || cp == '\r' || cp == 0 ||
                       cp == 0x1a) {
                std::snprintf(escape, sizeof escape, "\\u%04x", cp);
                out += escape;
            } else {
                // What is left fits one byte, and it is a Latin-1 byte rather than UTF-8: é goes
                // out as E9, not C3 A9.
                out += static_cast<char>(cp);
            }
        }
        return out;
    }

    // Writes the bytes as a quoted Python string literal in plain ASCII. A newline becomes \x0a,
    // so the argument stays on one line, and a quote gets a backslash so that it does not end the
    // literal early.
    static std::string quoted_string(std::string_view bytes) {
        std::string out = "'";
        char escape[8];
        for (char c : bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            if (c == '\\' || c == '\'') {
                out += '\\';
                out += c;
            } else if (b < 0x20 || b >= 0x7f) {
                std::snprintf(escape, sizeof escape, "\\x%02x", b);
                out += escape;
            } else {
                out += c;
            }
        }
        return out + "'";
    }

    void text(const std::string& value) {
        // A text seen before is written as a reference to its memo id. Dict keys come through here
        // as well, so a key repeated in many dicts is spelled out once.
        if (o_.memo) {
            if (auto seen = texts_.find(value); seen != texts_.end()) {
                get(seen->second);
                return;
            }
        }
        // Python 2 byte strings have opcodes of their own: a quoted line in protocol 0, otherwise
        // the raw bytes behind a one-byte length up to 255 and a four-byte length above.
        if (o_.python2_strings) {
            if (!binary()) {
                op('S');
                line(quoted_string(value));
            } else if (value.size() < 256) {
                op('U');
                byte(static_cast<std::uint8_t>(value.size()));
                raw(value);
            } else {
                op('T');
                le(value.size(), 4);
                raw(value);
            }
        } else {
            unicode(value);
        }
        // Registered only after the text is written, so the id belongs to the value now on top of
        // the reader's stack.
        texts_[value] = memoize();
    }

    // Protocol 3 brought opcodes for bytes. Below it the value is written as a function call that
    // recreates the bytes when the pickle is loaded.
    void bytes_value(const std::string& value) {
        if (o_.protocol >= 3) {
            if (value.size() < 256) {
                op('C');
                byte(static_cast<std::uint8_t>(value.size()));
            } else {
                op('B');
                le(value.size(), 4);
            }
            raw(value);
            memoize();
            return;
        }
        // Empty content needs no text to encode: it is a call of bytes with an empty argument
        // tuple.
        if (value.empty()) {
            global("__builtin__", "bytes");
            op(')');
            op('R');
            memoize();
            return;
        }
        // _codecs.encode(<the bytes as Latin-1 text>, "latin1")
        global("_codecs", "encode");
        // The mark shows the later 't' where the arguments begin. The binary form 0x86 takes
        // exactly the two topmost values and needs no mark.
        if (!binary()) op('(');
        std::string latin1;
        // Each byte becomes the character with the same number, in UTF-8: E9 is stored as C3 A9,
        // and encoding that text as Latin-1 on loading gives E9 back.
        for (char c : value)
            append_utf8(latin1, static_cast<std::uint8_t>(c));
        // Written through unicode and not text: the argument has to be a unicode string even when
        // python2_strings is set, and it stays out of the table of reusable texts. The memoize
        // calls still keep the numbering in step.
        unicode(latin1);
        memoize();
        unicode("latin1");
        memoize();
        if (binary()) {
            op(0x86);
        } else {
            op('t');
        }
        memoize();
        op('R');
        memoize();
    }

    // Splits the items into runs of at most kBatch, each behind a mark and closed by the batch
    // opcode. A run of one uses the single opcode without a mark, so 2001 items give two batches
    // of 1000 and one single; no items give no output.
    void items_of(const std::vector<Pv>& items, std::uint8_t single, std::uint8_t batch) {
        for (std::size_t begin = 0; begin < items.size(); begin += kBatch) {
            const std::size_t end = std::min(items.size(), begin + kBatch);
            if (end - begin == 1) {
                write(items[begin]);
                op(single);
                continue;
            }
            op('(');
            for (std::size_t i = begin; i < end; ++i)
                write(items[i]);
            op(batch);
        }
    }

    // The list is memoized while still empty and filled afterwards, so its id is lower than the
    // ids of its items. Protocol 0 has no batches and appends the items one at a time.
    void list_value(const std::vector<Pv>& items) {
        if (!binary()) {
            op('(');
            op('l');
            memoize();
            for (const auto& item : items) {
                write(item);
                op('a');
            }
            return;
        }
        op(']');
        memoize();
        items_of(items, 'a', 'e');
    }

    // A tuple cannot be changed once made, so the items come first and the memo entry last, the
    // opposite of lists and dicts. The order decides which ids the items get.
    void tuple_value(const std::vector<Pv>& items) {
        if (o_.protocol >= 2 && items.empty()) {
            op(')');
        } else if (o_.protocol >= 2 && items.size() <= 3) {
            for (const auto& item : items)
                write(item);
            // Sizes 1 to 3 have the consecutive opcodes 0x85, 0x86 and 0x87, hence 0x85 + 3 - 1
            // for three items. They take their values from the top of the stack without a mark.
            op(static_cast<std::uint8_t>(0x85 + items.size() - 1));
        } else {
            op('(');
            for (const auto& item : items)
                write(item);
            op('t');
        }
        memoize();
    }

    // Follows list_value: memoized empty, then filled. A batch counts entries, so 1000 of them put
    // 2000 values between the mark and the 'u'.
    void dict_value(const std::vector<std::pair<Pv, Pv>>& entries) {
        if (!binary()) {
            op('(');
            op('d');
            memoize();
            for (const auto& [key, value] : entries) {
                write(key);
                write(value);
                op('s');
            }
            return;
        }
        op('}');
        memoize();
        for (std::size_t begin = 0; begin < entries.size(); begin += kBatch) {
            const std::size_t end = std::min(entries.size(), begin + kBatch);
            if (end - begin == 1) {
                write(entries[begin].first);
                write(entries[begin].second);
                op('s');
                continue;
            }
            op('(');
            for (std::size_t i = begin; i < end; ++i) {
                write(entries[i].first);
                write(entries[i].second);
            }
            op('u');
        }
    }

    void set_value(const Pv& value) {
        const bool frozen = value.kind == Pv::Kind::FrozenSet;
        // Protocol 4 has set opcodes. A frozen set is made in one step from all its items and
        // memoized afterwards; a plain set is memoized empty and then filled in one go, without
        // splitting into batches.
        if (o_.protocol >= 4) {
            if (frozen) {
                op('(');
                for (const auto& item : value.items)
                    write(item);
                op(0x91);
                memoize();
                return;
            }
            op(0x8f);
            memoize();
            if (!value.items.empty()) {
                op('(');
                for (const auto& item : value.items)
                    write(item);
                op(0x90);
            }
            return;
        }
        // Earlier protocols call the set type with one argument, a list of the items.
        global("__builtin__", frozen ? "frozenset" : "set");
        // In protocol 0 this mark has to survive the list: list_value sets a mark of its own and
        // uses it up at once, so the closing 't' finds this one and wraps just the list.
        if (!binary()) op('(');
        list_value(value.items);
        op(binary() ? 0x85 : 't');
        memoize();
        op('R');
        memoize();
    }

    void object_value(const Pv& value) {
        // The short form calls the class's __new__ with an empty tuple and needs protocol 2. With
        // a lower protocol the request falls back to the long form.
        if (o_.objects == ObjectForm::NewObj && o_.protocol >= 2) {
            global(value.module, value.text);
            op(')');
            op(0x81);
        } else {
            // The long form calls copy_reg._reconstructor with the class, object as its base and
            // None as the base's state; the tuple of the three has a memo id of its own.
            global("copy_reg", "_reconstructor");
            op('(');
            global(value.module, value.text);
            global("__builtin__", "object");
            op('N');
            op('t');
            memoize();
            op('R');
        }
        memoize();
        // The state follows the memo entry, because 'b' applies it to the object already on the
        // stack. Without a state neither is written.
        if (value.state) {
            write(*value.state);
            op('b');
        }
    }

    // Dispatches on the kind, and containers come back here for their items. Whatever the case,
    // the reader ends up with exactly one new value on its stack, which the container opcodes rely
    // on.
    void write(const Pv& value) {
        switch (value.kind) {
            case Pv::Kind::None:
                op('N');
                return;
            case Pv::Kind::Bool:
                if (o_.protocol >= 2) {
                    op(value.integer != 0 ? 0x88 : 0x89);
                } else {
                    // Before protocol 2 a boolean is an integer line with two digits: "01" is
                    // True, where a plain "1" would be the number.
                    op('I');
                    line(value.integer != 0 ? "01" : "00");
                }
                return;
            case Pv::Kind::Int:
                integer(value.integer);
                return;
            case Pv::Kind::BigInt:
                // Keeps the long form whatever the size: a BigInt of 5 does not shrink to K 05 as
                // an Int would, so tests can place small numbers in wide encodings.
                if (o_.protocol >= 2) {
                    long_bytes(big_int_from_decimal(value.text));
                } else {
                    op('L');
                    line(value.text + "L");
                }
                return;
            case Pv::Kind::F64:
                number(value.number);
                return;
            case Pv::Kind::Bytes:
                bytes_value(value.text);
                return;
            case Pv::Kind::Text:
                text(value.text);
                return;
            case Pv::Kind::List:
                list_value(value.items);
                return;
            case Pv::Kind::Tuple:
                tuple_value(value.items);
                return;
            case Pv::Kind::Set:
            case Pv::Kind::FrozenSet:
                set_value(value);
                return;
            case Pv::Kind::Dict:
                dict_value(value.entries);
                return;
            case Pv::Kind::Object:
                object_value(value);
                return;
        }
    }

    PickleOptions o_;
    Bytes out_;
    // Next memo id, counted from 0 across all kinds of values.
    std::uint64_t next_id_ = 0;
    // Memo id of each text already written, by its content.
    std::unordered_map<std::string, std::uint64_t> texts_;
};

}  // namespace

Bytes write_pickle(const Pv& value, const PickleOptions& options) {
    return Writer(options).finish(value);
}

// Compresses the pickle to a zlib stream and reverses its bytes as a whole, so a reader has to
// turn the file round before inflating it.
Bytes game_params_file(const Bytes& pickle) {
    // compressBound is the worst case for this input, so the buffer is large enough even for data
    // that does not shrink. compress2 then sets size to the length really used, and the resize
    // cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(pickle.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, pickle.data(), static_cast<uLong>(pickle.size()), 6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    std::reverse(out.begin(), out.end());
    return out;
}

// --- Parameters -------------------------------------------------------------------------------

Pv param(const std::string& type, const std::string& nation, Pv species, std::int64_t id,
         const std::string& index, const std::string& name, PvEntries more) {
    // The fields shared by all parameters come first and those in more are appended. Nothing is
    // replaced, so a key repeated in more would stand in the dict twice; use with to change a
    // shared field. The species is a Pv so that it can be a text or None.
    std::vector<std::pair<Pv, Pv>> entries{
        {"typeinfo", dict({{"nation", nation}, {"species", std::move(species)}, {"type", type}})},
        {"id", id},
        {"index", index},
        {"name", name},
    };
    entries.insert(entries.end(), more.begin(), more.end());
    return dict(std::move(entries));
}

Pv test_ship() {
    // The armour keys mix forms on purpose of coverage: "65538" is a text and 2 a number, and
    // 65538 = 1 * 65536 + 2 is the same material one layer up. The thicknesses mix floats and an
    // integer as well.
    const Pv hull = dict({
        {"model", kTestShipModel},
        {"draft", 5.25},
        {"visibilityFactor", 7.5},
        {"visibilityFactorByPlane", 4.0},
        // Material 2 at layers 1 and 0, material 17 at layer 0.
        {"armor", dict({{"65538", 25.0}, {2, 19.0}, {17, 32}})},
        {"Bow", dict({{"hlType", "Bow"}, {"maxHP", 1200}, {"splashBoxes", list({"SB_bow"})}})},
        {"Citadel", dict({{"hlType", "Citadel"}, {"thickness", 50.0}})},
    });
    // The armour key "131073" is 2 * 65536 + 1, so material 1 at layer 2.
    const Pv artillery = dict({
        {"maxDist", 14500.0},
        {"HP_PXGM_1", dict({{"model", "content/gameplay/tidebell/turret/PXGM001.model"},
                            {"armor", dict({{"131073", 76.0}})},
                            {"typeinfo", dict({{"species", "Main"}})},
                            {"ammoList", list({"PXPA001_AP", "PXPA002_HE"})},
                            {"pitchDeadZones", list({list({0, 10, -5, 5})})}})},
    });
    // The second mount stands before the first. Dicts keep the order given, so the pickle holds
    // them in this order too.
    const Pv atba = dict({
        {"maxDist", 5000.0},
        {"HP_PXGS_2", dict({{"model", "content/gameplay/tidebell/turret/PXGS002.model"},
                            {"ammoList", list({"PXPA003_HE"})}})},
        {"HP_PXGS_1", dict({{"model", "content/gameplay/tidebell/turret/PXGS001.model"},
                            {"ammoList", list({"PXPA003_HE"})}})},
    });
    // The component lists hold names such as "A_Hull" that must match keys of the ship dict built
    // below. Both upgrades name the same artillery.
    const Pv upgrades = dict({
        {"PXUH108_A_Hull", dict({{"ucType", "_Hull"},
                                 {"components", dict({{"hull", list({"A_Hull"})},
                                                      {"artillery", list({"A_Artillery"})},
                                                      {"atba", list({"A_ATBA"})}})}})},
        {"PXUA108_A_Artillery",
         dict({{"ucType", "_Artillery"},
               {"components", dict({{"artillery", list({"A_Artillery"})}})}})},
    });
    // The ability slot names a parameter and one variant inside it; both exist in
    // sample_game_params, as PXCA001_Repair and its key RepairA.
    return param(
        "Ship", "usa", "Destroyer", static_cast<std::int64_t>(kTestShipId), kTestShipIndex,
        kTestShipName,
        {{"level", 8},
         {"group", "start"},
         {"ShipUpgradeInfo", upgrades},
         {"A_Hull", hull},
         {"A_Artillery", artillery},
         {"A_ATBA", atba},
         {"ShipAbilities",
          dict({{"AbilitySlot0",
                 dict({{"slot", 0}, {"abils", list({list({"PXCA001_Repair", "RepairA"})})}})}})},
         {"permoflages", list({"PXPF001_Stripes"})}});
}

// The two zeros are fixed text, so the name has three digits only for k from 0 to 9.
std::string armory_turret_model(int k) {
    return "content/gameplay/tidebell/turret/PXGM00" + std::to_string(k) + ".model";
}

namespace {

// An armour map key: the material in the low 16 bits, the layer in the high 16.
Pv armour_key(std::uint16_t material, std::uint32_t layer) {
    // Both parts are widened to 64 bits before the shift, so a high layer cannot overflow:
    // material 2 at layer 1 gives 65538, and at layer 0 the key is the material itself.
    return Pv(std::int64_t{material} | (std::int64_t{layer} << 16));
}

// Builds an armour dict with integer keys from material, layer and millimetres, in the order
// given.
Pv armour(std::initializer_list<std::tuple<std::uint16_t, std::uint32_t, double>> plates) {
    std::vector<std::pair<Pv, Pv>> entries;
    for (const auto& [material, layer, mm] : plates)
        entries.emplace_back(armour_key(material, layer), Pv(mm));
    return dict(std::move(entries));
}

}  // namespace

// Has the id, index and name of test_ship, so it can take that ship's place in the database. The
// spec sets how many main mounts there are and how many turret models they share.
Pv armory_ship(const ArmoryShipSpec& spec) {
    const Pv hull = dict({
        {"model", kArmoryShipModel},
        {"draft", 5.25},
        // Citadel belt, deck and barbettes, bow and stern belts, casemate, superstructure.
        {"armor", armour({{61, 0, kCitadelBeltMm},
                          {64, 0, 57.0},
                          {60, 0, 280.0},
                          {46, 0, 25.0},
                          {91, 0, 25.0},
                          {56, 0, 152.0},
                          {89, 0, 13.0},
                          {kTurretSide, 0, 76.0}})},
        {"Citadel", dict({{"hlType", "Citadel"}, {"thickness", 50.0}})},
    });
    std::vector<std::pair<Pv, Pv>> artillery{{"maxDist", 14500.0}};
    for (int i = 1; i <= spec.main_mounts; ++i) {
        // Deals the models out in turn: with three models, mounts 1 to 4 get 1, 2, 3 and 1. The
        // max keeps the divisor at 1 or more when the spec asks for no models.
        const int model = (i - 1) % std::max(spec.main_models, 1) + 1;
        Pv mount =
            dict({{"model", armory_turret_model(model)},
                  {"armor", armour({{kTurretFront, 0, kTurretFrontMm}, {kTurretTop, 0, 127.0}})},
                  {"typeinfo", dict({{"species", "Main"}})},
                  {"ammoList", list({"PXPA001_AP", "PXPA002_HE"})}});
        // Only the first mount has a dead zone, so the fixture covers mounts with and without one.
        if (i == 1) mount = with(mount, "pitchDeadZones", list({list({-30.0, 30.0, 5.0, 0.0})}));
        artillery.emplace_back("HP_AGM_" + std::to_string(i), mount);
    }
    // The mount name joins two hardpoints: HP_AGA_1 sits on the turret that stands at the hull's
    // HP_AGM_1.
    const Pv atba = dict({
        {"maxDist", 5000.0},
        {"HP_AGM_1_HP_AGA_1", dict({{"model", kArmoryAaModel},
                                    {"typeinfo", dict({{"species", "AAircraft"}})},
                                    {"ammoList", list({"PXPA003_HE"})}})},
    });
    const Pv upgrades = dict({
        {"PXUH108_A_Hull", dict({{"ucType", "_Hull"},
                                 {"components", dict({{"hull", list({"A_Hull"})},
                                                      {"artillery", list({"A_Artillery"})},
                                                      {"atba", list({"A_ATBA"})}})}})},
    });
    // The two permoflages name the same exterior, once by its full name and once by its index
    // alone.
    return param("Ship", "usa", "Destroyer", static_cast<std::int64_t>(kTestShipId), kTestShipIndex,
                 kTestShipName,
                 {{"level", 8},
                  {"group", "start"},
                  {"ShipUpgradeInfo", upgrades},
                  {"A_Hull", hull},
                  {"A_Artillery", dict(std::move(artillery))},
                  {"A_ATBA", atba},
                  {"permoflages", list({"PXEX001_Stripes", "PXEX001"})}});
}

// Swaps the sample ship for the armoured one under the same key, which also moves it to the end of
// the dict, and adds two camouflages that the ship itself does not list.
Pv armory_game_params(const ArmoryShipSpec& spec) {
    Pv params = with(sample_game_params(), kTestShipName, armory_ship(spec));
    params = with(params, "PCEC001_Dots",
                  param("Exterior", "common", "Camouflage", 4000000021, "PCEC001", "PCEC001_Dots",
                        {{"camouflage", "dots"}}));
    return with(params, "PCEC002_Stripes",
                param("Exterior", "common", "Camouflage", 4000000022, "PCEC002", "PCEC002_Stripes",
                      {{"camouflage", "stripes"}}));
}

// One message is keyed by index and the other by the full name in upper case. PCEC002_Stripes gets
// none, so it has no translated name.
std::map<std::string, std::string> armory_translations() {
    std::map<std::string, std::string> messages = sample_translations();
    messages["IDS_PXEX001"] = kArmoryStripesName;
    messages["IDS_PCEC001_DOTS"] = kArmoryDotsName;
    return messages;
}

// Built on the first call and kept until the program ends, so the reference stays valid. The last
// ship has a null translation, and one name, "Seehund Nord", differs from its parameter name.
const std::vector<FleetShip>& armory_fleet() {
    static const std::vector<FleetShip> fleet{
        {"PJSB901_Kirishio", "PJSB901", 4100000901, "japan", "Battleship", 10, "upgradeable",
         "Kirishio"},
        {"PASC902_Harbor_Watch", "PASC902", 4100000902, "usa", "Cruiser", 9, "upgradeable",
         "Harbor Watch"},
        {"PRSD903_Vetreny", "PRSD903", 4100000903, "ussr", "Destroyer", 8, "upgradeable",
         "Vetreny"},
        {"PBSA904_Fenwick", "PBSA904", 4100000904, "uk", "AirCarrier", 6, "upgradeable", "Fenwick"},
        {"PGSS905_Seehund", "PGSS905", 4100000905, "germany", "Submarine", 10, "special",
         "Seehund Nord"},
        {"PZSD906_Lan_Feng", "PZSD906", 4100000906, "pan_asia", "Destroyer", 11, "superShip",
         "Lan Feng"},
        {"PFSB907_Belle_Rive", "PFSB907", 4100000907, "france", "Battleship", 7, "premium",
         "Belle Rive"},
        {"PISC908_Lago_Scuro", "PISC908", 4100000908, "italy", "Cruiser", 5, "upgradeable",
         "Lago Scuro"},
        {"PWSC909_Tasman_Gull", "PWSC909", 4100000909, "commonwealth", "Cruiser", 3, "upgradeable",
         "Tasman Gull"},
        {"PVSD910_Nordvik", "PVSD910", 4100000910, "europe", "Destroyer", 2, "start", "Nordvik"},
        {"PJSC911_Retired_Kite", "PJSC911", 4100000911, "japan", "Cruiser", 9, "disabled",
         "Retired Kite"},
        {"PASB912_Nameless", "PASB912", 4100000912, "usa", "Battleship", 6, "upgradeable", nullptr},
    };
    return fleet;
}

Pv with_armory_fleet(Pv params) {
    for (const FleetShip& ship : armory_fleet()) {
        // Folder and file share the parameter name, as in
        // ".../ship/PVSD910_Nordvik/PVSD910_Nordvik.model".
        const std::string model = std::string("content/gameplay/fleet/ship/") + ship.param_name +
                                  "/" + ship.param_name + ".model";
        // An entry of the same name is replaced. The ships have an empty upgrade list and a hull
        // that holds nothing but its model path.
        params = with(params, ship.param_name,
                      param("Ship", ship.nation, ship.species, ship.id, ship.index, ship.param_name,
                            {{"level", ship.level},
                             {"group", ship.group},
                             {"ShipUpgradeInfo", dict({})},
                             {"A_Hull", dict({{"model", model}})}}));
    }
    return params;
}

std::map<std::string, std::string> with_fleet_translations(
    std::map<std::string, std::string> messages) {
    for (const FleetShip& ship : armory_fleet())
        if (ship.translation) messages[std::string("IDS_") + ship.index] = ship.translation;
    return messages;
}

// A small database with a parameter for each of several types, joined by name: the ship's ability
// and shells and the aircraft's bomb are entries here as well. Most ids lie above 2147483647, so
// they are written in the long integer form.
Pv sample_game_params() {
    // Some entries are irregular: one species is the text "null" where others are None,
    // PXZZ001_FloatId has its id replaced by the float 5.0, and PXZZ002_None is None instead of a
    // dict.
    return dict({
        {kTestShipName, test_ship()},
        {"PXCA001_Repair",
         param("Ability", "common", "null", 4000000001, "PXCA001", "PXCA001_Repair",
               {{"canBuy", true},
                {"costCR", 0},
                {"costGold", 0},
                {"freeOfCharge", true},
                {"RepairA", dict({{"numConsumables", 2},
                                  {"reloadTime", 80.0},
                                  {"workTime", 28},
                                  {"consumableType", "regenCrew"},
                                  {"logic", dict({{"regenerationHPSpeed", 0.005}})}})}})},
        {"PXAC001_FirstBlood",
         param("Achievement", "common", none(), 4000000002, "PXAC001", "PXAC001_FirstBlood",
               {{"onePerBattle", true}, {"uiType", "battle"}, {"uiName", "FIRST_BLOOD"}})},
        {"PXAB001_Bomber",
         param(
             "Aircraft", "usa", "Bomber", 4000000003, "PXAB001", "PXAB001_Bomber",
             {{"planeSubtype", list({"consumable", "airsupport"})}, {"bombName", "PXPB001_Bomb"}})},
        {"PXBB001_Fort",
         param("Building", "common", "CoastalArtillery", 4000000004, "PXBB001", "PXBB001_Fort",
               {{"level", 3}, {"hull", dict({{"health", 50000}})}})},
        {"PXCW001_Captain",
         param("Crew", "usa", none(), 4000000005, "PXCW001", "PXCW001_Captain",
               {{"moneyTrainingLevel", 0},
                {"CrewPersonality",
                 dict({{"ships", dict({{"nation", list({"usa"})}})}, {"personName", "Ada"}})},
                {"Skills", dict({{"Gunner", dict({{"tier", 1}, {"GMShotDelay", 0.9}})}})}})},
        {"PXDR001_Crate", param("Drop", "common", "Drop", 4000000006, "PXDR001", "PXDR001_Crate",
                                {{"markerNameActive", "crate_on"}, {"sorting", 3}})},
        {"PXEX001_Stripes",
         param("Exterior", "common", "Camouflage", 4000000007, "PXEX001", "PXEX001_Stripes",
               {{"camouflage", "stripes"}, {"modifiers", dict({{"visibilityFactor", 0.97}})}})},
        {"PXMO001_Rudder",
         param("Modernization", "common", "Modifier", 4000000008, "PXMO001", "PXMO001_Rudder",
               {{"slot", 1},
                {"shiplevel", list({7, 8})},
                {"modifiers", dict({{"SGRudderTime", 0.8}})}})},
        {"PXPA001_AP", param("Projectile", "usa", "Artillery", 4000000009, "PXPA001", "PXPA001_AP",
                             {{"ammoType", "AP"}, {"bulletDiametr", 0.127}, {"bulletMass", 25}})},
        {"PXPB001_Bomb", param("Projectile", "usa", "Bomb", 4000000010, "PXPB001", "PXPB001_Bomb",
                               {{"ammoType", "HE"}})},
        {"PXUN001_Hull", param("Unit", "usa", "HullUnit", 4000000011, "PXUN001", "PXUN001_Hull",
                               {{"ucType", "_Hull"}})},
        {"PXGN001_Marker", param("Gun", "usa", "Main", 4000000012, "PXGN001", "PXGN001_Marker",
                                 {{"markerNameActive", none()}})},
        {"PXZZ001_FloatId", with(param("Drop", "common", "Drop", 0, "PXZZ001", "PXZZ001_FloatId",
                                       {{"markerNameActive", "float"}}),
                                 "id", 5.0)},
        {"PXZZ002_None", none()},
    });
}

// --- Entity definitions -----------------------------------------------------------------------

std::string sample_alias_xml() {
    // Three kinds of alias: a plain type, a dict with named fields and an array. The definitions
    // of Avatar and Sentry below use these names as types, so renaming one here breaks them.
    return R"(<root>
    <ENTITY_ID> INT32 </ENTITY_ID>
    <SHIP_STATE> FIXED_DICT
        <Properties>
            <health> <Type> FLOAT32 </Type> </health>
            <team> <Type> UINT8 </Type> </team>
        </Properties>
    </SHIP_STATE>
    <NAMES> ARRAY <of> UNICODE_STRING </of> </NAMES>
</root>
)";
}

// Lists the one entity; its name is the one that sample_avatar_def describes. The XML comment is
// part of the data, so a reader has to cope with it.
std::string sample_entities_xml() {
    return R"(<root>
    <ClientServerEntities>
        <!-- the player's own vehicle -->
        <Avatar/>
    </ClientServerEntities>
</root>
)";
}

// Covers both ways of giving arguments, bare Arg elements and a named list in Args, as well as a
// method with none. Its interface is described by sample_sentry_def, and two of its property types
// come from the aliases.
std::string sample_avatar_def() {
    return R"(<root>
    <Implements>
        <Interface>Sentry</Interface>
    </Implements>
    <Properties>
        <ownerId> <Type> ENTITY_ID </Type> <Flags> ALL_CLIENTS </Flags> </ownerId>
        <state> <Type> SHIP_STATE </Type> <Flags> OWN_CLIENT </Flags> </state>
        <secret> <Type> STRING </Type> <Flags> BASE </Flags> </secret>
    </Properties>
    <ClientMethods>
        <onChat> <Arg> UNICODE_STRING </Arg> </onChat>
        <onShot> <Arg> VECTOR3 </Arg> <Arg> UINT8 </Arg> </onShot>
    </ClientMethods>
    <BaseMethods> <leave/> </BaseMethods>
    <CellMethods> <move> <Args> <pos> VECTOR3 </pos> </Args> </move> </CellMethods>
</root>
)";
}

// The interface that Avatar implements, adding one property and one client method; the argument
// type NAMES is the array alias.
std::string sample_sentry_def() {
    return R"(<root>
    <Properties>
        <alertLevel> <Type> UINT16 </Type> <Flags> CELL_PUBLIC_AND_OWN </Flags> </alertLevel>
    </Properties>
    <ClientMethods>
        <onAlert> <Arg> NAMES </Arg> </onAlert>
    </ClientMethods>
</root>
)";
}

// --- Catalogues -------------------------------------------------------------------------------

Bytes write_mo(const std::map<std::string, std::string>& messages, bool big_endian) {
    // Lays out a gettext catalogue: a header of seven 4-byte words, two tables with 8 bytes per
    // message, then the strings. For two messages the tables start at 28 and 44 and the strings at
    // 60.
    const std::uint32_t count = static_cast<std::uint32_t>(messages.size());
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t strings = translations + 8 * count;
    Bytes out;
    auto put = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            // Takes the high byte first for big-endian (shifts 24, 16, 8, 0) and the low byte
            // first otherwise.
            const int shift = big_endian ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    // Written in the chosen byte order like every other word, so a reader can tell the order of
    // the whole file from how these four bytes are arranged.
    put(0x950412de);
    put(0);
    put(count);
    put(originals);
    put(translations);
    put(0);  // no hash table
    put(strings);
    std::string pool;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids, texts;
    // The offset is taken before the string is added, and the length leaves out the closing zero
    // byte: a first id "ab" has length 2 at strings, and the next one starts at strings + 3. The
    // map supplies the ids sorted, as the format requires for binary search.
    for (const auto& [id, text] : messages) {
        ids.emplace_back(static_cast<std::uint32_t>(id.size()), strings + pool.size());
        pool += id + '\0';
    }
    // The same map order as above makes entry i of both tables belong to one message. An empty
    // text still gets an entry with length 0 and its zero byte.
    for (const auto& [id, text] : messages) {
        texts.emplace_back(static_cast<std::uint32_t>(text.size()), strings + pool.size());
        pool += text + '\0';
    }
    for (const auto& [length, offset] : ids) {
        put(length);
        put(offset);
    }
    for (const auto& [length, offset] : texts) {
        put(length);
        put(offset);
    }
    // The pool has to follow the tables directly, because the offsets were worked out on that
    // basis.
    out.insert(out.end(), pool.begin(), pool.end());
    return out;
}

// Keys are "IDS_" and a parameter's index. Only a few of the sample parameters have a message, so
// lookups that find nothing are covered too.
std::map<std::string, std::string> sample_translations() {
    return {
        {std::string("IDS_") + kTestShipIndex, kTestShipTranslation},
        {"IDS_PXCA001", "Repair Party"},
        {"IDS_PXAC001", "IDS_PXAC001"},  // translated to itself: no translation
    };
}

}  // namespace hullkit::testing
