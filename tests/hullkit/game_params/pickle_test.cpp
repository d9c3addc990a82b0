/*
 * Feeds pickles to read_pickle and checks the tree or the error text that comes back. The first
 * tests spell the opcodes out by hand, so they pin the reader without help from the test writer;
 * later ones build values with the support helpers and send them through write_pickle or tree_of.
 * Most results are compared as one canonical string, in which dict keys stand in the reader's
 * order, so a wrong sort shows up like a wrong value. Tests of nesting, key weight and declared
 * lengths use small inputs that would be ruinous to expand. The last group checks the accessors on
 * finished trees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_params/pickle_reader.hpp"
#include "game_params/pickle_value.hpp"
#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::canonical;
using testing::dict;
using testing::list;
using testing::Pv;
using testing::tree_of;
using testing::tuple;
using namespace std::string_literals;

// Views the string's bytes without copying, so the string must live until the reader returns. A
// temporary passed inside the read_pickle call does, as it lasts to the end of the full
// expression. Several tests use the tree after that, so they count on it not pointing back into
// its input.
std::span<const std::uint8_t> span_of(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Folds both outcomes into one string, so that a table row can expect a value or an error alike. A
// read that fails unexpectedly then shows its error text in the mismatch.
std::string read_canonical(const std::string& bytes) {
    auto tree = read_pickle(span_of(bytes));
    if (!tree) return display(tree.error());
    return canonical(tree->root());
}

struct OpcodeCase {
    const char* what;
    // A std::string, as pickles hold zero bytes. Rows containing one need the s suffix: a plain
    // literal would be cut at its first zero.
    std::string bytes;
    // The canonical text of the tree, or the display text of the error for a pickle that must
    // fail.
    std::string expected;
};

// Each opcode plain data uses, protocol by protocol, as Python writes it. Strings are split
// where a hex escape would swallow the next character.
TEST(PickleReaderTest, ReadsEveryDataOpcodeOfEachProtocol) {
    // Integers in binary opcodes are little-endian two's complement. The LONG1 id has the five
    // bytes d0 36 3e f9 00, which is 0xf93e36d0 or 4181604048; without the last 00 the top bit of
    // f9 would make it negative. For the same reason the single byte ff of LONG4 is -1. Floats
    // appear as the hex of their big-endian bits, so 0.5 is 3fe0000000000000. Byte strings of the
    // older protocols become text when they are valid UTF-8 and stay bytes otherwise: c3 a9 reads
    // as text, ff as bff.
    const std::vector<OpcodeCase> cases = {
        // Protocol 0
        {"NONE", "N.", "None"},
        {"INT as bool", "I01\n.", "True"},
        {"INT as bool", "I00\n.", "False"},
        {"INT", "I-12\n.", "-12"},
        {"INT beyond 64 bits", "I99999999999999999999\n.", "99999999999999999999"},
        {"LONG", "L12L\n.", "12"},
        {"LONG negative", "L-9223372036854775809L\n.", "-9223372036854775809"},
        {"FLOAT", "F0.5\n.", "f:3fe0000000000000"},
        {"STRING with escapes", "S'a\\'b\\x41\\n'\n.", "s'a'bA\n'"},
        {"STRING not UTF-8", "S'\\xff'\n.", "bff"},
        {"UNICODE", "Vcaf\\u00e9 \\U0001f600\n.", "s'caf\xc3\xa9 \xf0\x9f\x98\x80'"},
        {"LIST APPEND PUT", "(lp0\nI1\naI2\na.", "[1,2]"},
        {"DICT SETITEM", "(dp0\nVa\np1\nI1\ns.", "{s'a':1}"},
        {"DICT from mark", "(I1\nI2\nd.", "{1:2}"},
        {"TUPLE", "(I1\nI2\ntp0\n.", "(1,2)"},
        {"GET", "(lp0\nI7\naI0\n0g0\n.", "[7]"},
        {"POP and POP_MARK", "N(I1\nI2\n1.", "None"},
        {"DUP", "(I5\n2t.", "(5,5)"},
        {"INST", "(I1\nimod\nCls\n.", "obj(mod.Cls|None)"},
        {"OBJ", "(cmod\nCls\nI1\no.", "obj(mod.Cls|None)"},
        {"GLOBAL REDUCE BUILD",
         "ccopy_reg\n_reconstructor\n(cmod\nCls\nc__builtin__\nobject\nNtR(dVx\nI1\nsb.",
         "obj(mod.Cls|{s'x':1})"},
        {"set by REDUCE", "c__builtin__\nset\n((lI1\natR.", "set{1}"},
        // Protocol 1
        {"EMPTY_LIST APPENDS",
         "]q\x00(K\x01K\x02"
         "e."s,
         "[1,2]"},
        {"EMPTY_DICT SETITEMS",
         "}q\x00(U\x01"
         "aK\x01U\x01"
         "bK\x02u."s,
         "{s'a':1,s'b':2}"},
        {"BININT", "J\xff\xff\xff\xff.", "-1"},
        {"BININT2", "M\xff\xff.", "65535"},
        {"BINFLOAT", "G?\xf0\x00\x00\x00\x00\x00\x00."s, "f:3ff0000000000000"},
        {"BINSTRING",
         "T\x03\x00\x00\x00"
         "abc."s,
         "s'abc'"},
        {"SHORT_BINSTRING UTF-8", "U\x02\xc3\xa9.", "s'\xc3\xa9'"},
        {"SHORT_BINSTRING not UTF-8", "U\x01\xff.", "bff"},
        {"BINUNICODE", "X\x02\x00\x00\x00\xc3\xa9."s, "s'\xc3\xa9'"},
        {"EMPTY_TUPLE", ").", "()"},
        {"MARK TUPLE", "(K\x01K\x02t.", "(1,2)"},
        {"BINPUT BINGET", "K\x07q\x05h\x05\x86."s, "(7,7)"},
        {"LONG_BINPUT LONG_BINGET", "K\x07r\x00\x01\x00\x00j\x00\x01\x00\x00\x86."s, "(7,7)"},
        // Protocol 2
        {"NEWTRUE", "\x80\x02\x88.", "True"},
        {"NEWFALSE", "\x80\x02\x89.", "False"},
        {"TUPLE3", "\x80\x02K\x01K\x02K\x03\x87.", "(1,2,3)"},
        {"LONG1 id", "\x80\x02\x8a\x05\xd0\x36\x3e\xf9\x00."s, "4181604048"},
        {"LONG1 2^70", "\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x00\x40."s, "1180591620717411303424"},
        {"LONG1 zero bytes", "\x8a\x00."s, "0"},
        {"LONG4", "\x8b\x01\x00\x00\x00\xff."s, "-1"},
        {"NEWOBJ BUILD",
         "\x80\x02"
         "cmod\nCls\nq\x00)\x81q\x01}q\x02(U\x01xK\x01"
         "ub."s,
         "obj(mod.Cls|{s'x':1})"},
        {"bytes by _codecs.encode",
         "\x80\x02"
         "c_codecs\nencode\nX\x02\x00\x00\x00\xc3\xbf"
         "X\x06\x00\x00\x00latin1\x86R."s,
         "bff"},
        {"empty bytes",
         "\x80\x02"
         "c__builtin__\nbytes\n)R.",
         "b"},
        {"frozenset by REDUCE",
         "\x80\x02"
         "c__builtin__\nfrozenset\n]K\x01"
         "a\x85R.",
         "frozenset{1}"},
        // Protocol 3
        {"SHORT_BINBYTES",
         "\x80\x03"
         "C\x02"
         "ab.",
         "b6162"},
        {"BINBYTES",
         "\x80\x03"
         "B\x01\x00\x00\x00z."s,
         "b7a"},
        // Protocol 4
        {"FRAME SHORT_BINUNICODE MEMOIZE",
         "\x80\x04\x95\x04\x00\x00\x00\x00\x00\x00\x00\x8c\x01"
         "a\x94."s,
         "s'a'"},
        {"EMPTY_SET ADDITEMS", "\x80\x04\x8f\x94(K\x01K\x02\x90.", "set{1,2}"},
        {"FROZENSET", "\x80\x04(K\x01\x91.", "frozenset{1}"},
        {"STACK_GLOBAL NEWOBJ",
         "\x80\x04\x8c\x03mod\x8c\x03"
         "Cls\x93)\x81.",
         "obj(mod.Cls|None)"},
        {"NEWOBJ_EX",
         "\x80\x04\x8c\x03mod\x8c\x03"
         "Cls\x93)}\x92.",
         "obj(mod.Cls|None)"},
        {"BINUNICODE8", "\x80\x04\x8d\x01\x00\x00\x00\x00\x00\x00\x00z."s, "s'z'"},
        {"BINBYTES8", "\x80\x04\x8e\x01\x00\x00\x00\x00\x00\x00\x00z."s, "b7a"},
        // Protocol 5
        {"BYTEARRAY8", "\x80\x05\x96\x01\x00\x00\x00\x00\x00\x00\x00z."s, "b7a"},
    };
    // EXPECT rather than ASSERT, so one failing opcode does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(read_canonical(c.bytes), c.expected) << c.what;
}

// The kind follows from the value, not from the opcode: both pickles use LONG1, yet only the one
// outside the signed 64-bit range becomes a BigInt.
TEST(PickleReaderTest, IntegersKeepTheirKindByRange) {
    auto id = read_pickle(span_of("\x80\x02\x8a\x05\xd0\x36\x3e\xf9\x00."s));
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id->root().kind(), PickleKind::Int);
    EXPECT_EQ(id->root().as_int(), 4181604048);

    // Nine bytes, the last being 0x40: bit 6 of byte 8 is bit 70 of the number, so this is 2^70.
    auto big = read_pickle(span_of("\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x00\x40."s));
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big->root().kind(), PickleKind::BigInt);
    // A big integer yields nothing here instead of a truncated value, so callers can tell that it
    // did not fit.
    EXPECT_FALSE(big->root().as_int().has_value());
}

// An eval error carries the offset of the opcode that failed, not of its argument or of the read
// position. In the unknown memo id row K, q and h stand at offsets 0, 2 and 4, and h is the one
// reported.
TEST(PickleReaderTest, MalformedPicklesFailWithTheReadersTexts) {
    // The exact texts are part of the contract here, so rewording a message in the reader means
    // changing its row. In the last row c4 80 is U+0100, the first character that no longer fits
    // one byte.
    const std::vector<OpcodeCase> cases = {
        {"empty", "", "eval error at offset 0: pickle data was truncated"},
        {"no STOP", "N", "eval error at offset 1: pickle data was truncated"},
        {"one byte after STOP", "N.N", "decoding error: trailing bytes found"},
        {"unknown memo id", "K\x01q\x00h\x05."s,
         "eval error at offset 4: memo value not found at index 5"},
        {"persistent id", "Pabc\n.", "eval error at offset 0: persistent IDs are not supported"},
        {"binary persistent id", "N\x51.",
         "eval error at offset 1: persistent IDs are not supported"},
        {"extension code", "\x82\x01.",
         "eval error at offset 0: extension codes are not supported"},
        {"unknown opcode", "\xff.", "eval error at offset 0: invalid load key, '\\xff'"},
        {"protocol 6", "\x80\x06N.", "eval error at offset 0: unsupported pickle protocol: 6"},
        {"append without a list",
         "K\x01"
         "a.",
         "eval error at offset 2: unpickling stack underflow"},
        {"append to a dict",
         "}K\x01"
         "a.",
         "eval error at offset 3: cannot append to Dict"},
        {"invalid UTF-8 text", "X\x02\x00\x00\x00\xff\xfe."s,
         "decoding error: invalid UTF-8 in a text"},
        {"STOP on an empty stack", ".", "eval error at offset 0: unpickling stack underflow"},
        {"odd SETITEMS", "}(K\x01u.", "eval error at offset 4: odd number of items for SETITEMS"},
        {"text above U+00FF as bytes",
         "c_codecs\nencode\nX\x02\x00\x00\x00\xc4\x80X\x06\x00\x00\x00latin1\x86R."s,
         "decoding error: bytes text holds a character above U+00FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_canonical(c.bytes), c.expected) << c.what;
}

TEST(PickleReaderTest, ADeclaredLengthBeyondTheDataFailsAtItsEnd) {
    // A 2^32-byte text on a stream of about 100 bytes: read in pieces as they arrive, so the
    // failure costs no 4 GiB reservation.
    std::string bytes("\x8d\x00\x00\x00\x00\x01\x00\x00\x00", 9);
    // The opcode stands at offset 0, and that is the offset reported, although the data runs out
    // only after these 100 bytes.
    bytes += std::string(100, 'a');
    EXPECT_EQ(read_canonical(bytes), "eval error at offset 0: pickle data was truncated");
    // The length is 0x7fffffff, just under 2 GiB, in the four-byte form. The explicit counts 9 and
    // 5 give the literal's size, which the first literal needs because of its zero bytes.
    std::string binunicode("X\xff\xff\xff\x7f", 5);
    binunicode += std::string(100, 'a');
    EXPECT_EQ(read_canonical(binunicode), "eval error at offset 0: pickle data was truncated");
}

// Lists nested n deep: n EMPTY_LIST, then n - 1 APPEND.
std::string nested_lists(std::uint32_t n) {
    // For n = 3 this gives "]]]aa.": three empty lists on the stack, then the innermost appended
    // to the middle one and that to the outer one. n must be at least 1, as n - 1 is unsigned and
    // would wrap.
    return std::string(n, ']') + std::string(n - 1, 'a') + ".";
}

// Tests both sides of the limit: exactly kMaxPickleNesting levels must read, one more must fail.
TEST(PickleReaderTest, NestingIsCappedAndTheCapItselfReads) {
    auto at_cap = read_pickle(span_of(nested_lists(kMaxPickleNesting)));
    ASSERT_TRUE(at_cap.ok()) << display(at_cap.error());
    // An empty list counts as one level, so n nested lists have depth n.
    EXPECT_EQ(at_cap->root().depth(), kMaxPickleNesting);

    EXPECT_EQ(read_canonical(nested_lists(kMaxPickleNesting + 1)),
              "decoding error: containers nested deeper than 256 levels");
    // A million levels fail the same way: reading never recurses, so the stack is never at risk.
    EXPECT_EQ(read_canonical(nested_lists(1'000'000)),
              "decoding error: containers nested deeper than 256 levels");
    // Dicts and tuples count the same way.
    std::string dicts;
    // Opens one dict more than the cap allows, each but the innermost followed by the key its
    // value will take. With a cap of 2 the text would be three dicts with two keys between them,
    // and the two SETITEM opcodes after it would close them to {1:{1:{}}}.
    for (std::uint32_t i = 0; i <= kMaxPickleNesting; ++i)
        dicts += i < kMaxPickleNesting ? "}K\x01" : "}";
    for (std::uint32_t i = 0; i < kMaxPickleNesting; ++i)
        dicts += "s";
    EXPECT_EQ(read_canonical(dicts + "."),
              "decoding error: containers nested deeper than 256 levels");
    // The innermost None is a leaf; each 0x85 wraps the top of the stack in a tuple of one. The
    // loop runs to the cap inclusive, which makes one level too many.
    std::string tuples = "N";
    for (std::uint32_t i = 0; i <= kMaxPickleNesting; ++i)
        tuples += "\x85";
    EXPECT_EQ(read_canonical(tuples + "."),
              "decoding error: containers nested deeper than 256 levels");
}

// The empty list is stored in memo slot 0, fetched again and appended to itself, so the tree holds
// a cycle. Code that walks values cannot assume that it reaches a leaf.
TEST(PickleReaderTest, AListHoldingItselfReadsAndPrintsBriefly) {
    auto tree =
        read_pickle(span_of("]q\x00h\x00"
                            "a."s));
    ASSERT_TRUE(tree.ok());
    const auto items = tree->root().elements();
    ASSERT_EQ(items.size(), 1u);
    // Compares node identity, since comparing the contents of a cyclic list would have no end.
    EXPECT_EQ(items[0].seq_node(), tree->root().seq_node());
    // The debug text breaks the cycle by giving up after a few levels and writing List(..) for the
    // rest.
    EXPECT_EQ(debug(tree->root()),
              "List([List([List([List([List([List([List([List(..)])])])])])])])");
}

// A tuple key n levels deep whose two elements are the one below it, shared through the memo:
// 2^n leaves in 5n bytes. `memo` names the memo slot it is built in.
std::string doubling_tuple(int levels, char memo) {
    // The integer 1 is the only real leaf. With two levels the result is ((1,1),(1,1)), which has
    // 4 leaves in 2 + 5 * 2 = 12 bytes.
    std::string bytes = "K\x01"s;
    // Each round stores the top of the stack, fetches it again and pairs the two with TUPLE2. The
    // slot is overwritten every time, so two tuples in one pickle need separate slots only to stay
    // independent of each other.
    for (int i = 0; i < levels; ++i)
        bytes += "q"s + memo + "h"s + memo + "\x86"s;
    return bytes;
}

// Checks that small pickles cannot demand huge sorting work. A tuple of 40 levels takes 202 bytes
// but has 2^40 leaves, so the work allowed for dict keys is tied to the bytes read.
TEST(PickleReaderTest, DictKeysPayWhatComparingThemCosts) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;  // "" when the pickle reads
    };
    // Ns after a key pushes None as its value and sets the pair. The second row keeps its key in
    // slot 2 and sets it six times in all, so it fails only if the weight is charged for each set
    // and not once per node.
    const std::vector<Case> cases = {
        // Two equal keys of 2^40 leaves each, built apart: sorting them would walk every leaf.
        {"two deep tuple keys",
         "}"s + doubling_tuple(40, '\x00') + "Ns" + doubling_tuple(40, '\x01') + "Ns.",
         "decoding error: dict keys weigh more than"},
        // 2^18 leaves fit the budget once, not six times.
        {"one key set over and over",
         "}"s + doubling_tuple(17, '\x00') + "q\x02Ns" + "h\x02Ns" + "h\x02Ns" + "h\x02Ns" +
             "h\x02Ns" + "h\x02Ns.",
         "decoding error: dict keys weigh more than"},
        // The same tuples as values cost nothing to sort.
        {"deep tuples as values", "}K\x01"s + doubling_tuple(40, '\x00') + "s.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh counters for each row, so the weight is set against the bytes of this one read.
        PickleReadCounters counters;
        auto tree = read_pickle(span_of(c.bytes), &counters);
        // These bounds are checked before looking at the outcome: the counters have to hold for
        // failed reads too.
        EXPECT_EQ(counters.bytes <= c.bytes.size(), true);
        // The budget, stated: 16 compare steps per byte read plus the slack.
        EXPECT_LE(counters.key_weight, kKeyWeightPerByte * counters.bytes + kKeyWeightSlack);
        // The success row ends here, because the checks below read the error, which a tree that
        // was read does not have.
        if (*c.error == '\0') {
            ASSERT_TRUE(tree.ok()) << display(tree.error());
            continue;
        }
        ASSERT_FALSE(tree.ok());
        // Only the start of the message is compared, so whatever follows "more than" is not pinned
        // by this test.
        EXPECT_TRUE(display(tree.error()).starts_with(c.error)) << display(tree.error());
    }
}

TEST(PickleReaderTest, AKeyComparedWithItselfIsEqualAtOnce) {
    // 2^60 leaves: walking them would never end.
    auto tree = read_pickle(span_of("]"s + doubling_tuple(60, '\x00') + "a."s));
    ASSERT_TRUE(tree.ok()) << display(tree.error());
    // The pickle is a list with the tuple as its single element, so the tuple itself is never a
    // dict key and no key budget applies to it.
    const PickleValue key = tree->root().elements()[0];
    // The weight saturates: 2^60 leaves do not fit 32 bits, and a wrapped sum could make a huge
    // key look cheap.
    EXPECT_EQ(key_weight(key), UINT32_MAX);
    // Has to be answered from the nodes being the same; the shared halves make a walk exponential.
    EXPECT_EQ(compare_keys(key, key), 0);
    // Following first elements, 60 levels against 59 come down to (1,1) against 1. A tuple ranks
    // after an integer, hence 1.
    EXPECT_EQ(compare_keys(key, key.elements()[0]), 1);  // differ at the first leaf's depth
}

TEST(PickleReaderTest, DictsSortTheirKeysAndTheLaterOfEqualKeysStays) {
    // Five pairs in the order b:1, a:2, ab:3, B:4, a:5. Sorted by bytes, B (0x42) comes before a
    // (0x61), and a before ab, which it is a prefix of. The second a replaces the first, so its
    // value is 5.
    const std::string bytes =
        "}(U\x01"
        "bK\x01U\x01"
        "aK\x02U\x02"
        "abK\x03U\x01"
        "BK\x04U\x01"
        "aK\x05u.";
    auto tree = read_pickle(span_of(bytes));
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(canonical(tree->root()), "{s'B':4,s'a':5,s'ab':3,s'b':1}");
    // A dict filled through the memo after a list took it is sorted all the same.
    auto late =
        read_pickle(span_of("}q\x00]h\x00"
                            "ah\x00(U\x01"
                            "bK\x01U\x01"
                            "aK\x02u0."s));
    // The list takes the dict while it is still empty; the dict is then fetched from slot 0,
    // filled, and popped, leaving the list as the result. Sorting at the time of the append would
    // therefore miss both keys.
    ASSERT_TRUE(late.ok()) << display(late.error());
    EXPECT_EQ(canonical(late->root()), "[{s'a':2,s'b':1}]");
    // Lookup must find the key too, which was written second but sorts first.
    EXPECT_EQ(as_dict(late->root().elements()[0])->find("a")->as_int(), 2);
    // Long keys compare byte by byte across and past their first eight bytes, and bytes above
    // 0x7f sort after the ASCII ones.
    auto long_keys = tree_of(dict({{"abcdefgi", 1},
                                   {"abcdefgh\xc3\xa9", 2},
                                   {"abcdefghz", 3},
                                   {"abcdefgh", 4},
                                   {"abcdefghabcdefgh", 5},
                                   {"abcdefghabcdefgG", 6},
                                   {"bacdefga", 7}}));
    // The values number the pairs as written, so the order of the values shows where each key
    // went.
    std::vector<std::int64_t> order;
    for (const auto& entry : as_dict(long_keys.root())->entries())
        order.push_back(entry.value.as_int().value_or(-1));
    // Number 4 is the shared prefix and comes first. After it the ninth byte decides: a for 6 and
    // 5, z (0x7a) for 3, c3 for 2. G (0x47) puts 6 before 5. Number 1 differs already at the
    // eighth byte, i after h, and 7 at the first.
    EXPECT_EQ(order, (std::vector<std::int64_t>{4, 6, 5, 3, 2, 1, 7}));
    // The sort orders most keys by a 60-bit word: integers past 2^59 either way and texts alike
    // in their first 60 bits share words with their neighbours and are still told apart.
    constexpr std::int64_t edge = std::int64_t{1} << 59;
    auto wide_keys = tree_of(dict({{INT64_MAX, 1},
                                   {edge, 2},
                                   {edge - 1, 3},
                                   {INT64_MIN, 4},
                                   {-edge, 5},
                                   {-edge - 1, 6},
                                   {std::int64_t{1} << 62, 7},
                                   {"abcdefg2", 8},
                                   {"abcdefg1", 9},
                                   {"abcdefg", 10},
                                   {edge, 11}}));
    order.clear();
    for (const auto& entry : as_dict(wide_keys.root())->entries())
        order.push_back(entry.value.as_int().value_or(-1));
    // Eleven pairs give ten entries: edge is written twice, and 11 replaces 2. The texts ending in
    // 1 and 2 (0x31 and 0x32) agree in seven bytes and the upper half of the eighth, which makes
    // 60 bits, so only a full comparison puts 9 before 8.
    EXPECT_EQ(order, (std::vector<std::int64_t>{4, 6, 5, 3, 11, 7, 1, 10, 9, 8}));
    // Mixed kinds: none, bool, integers (big ones by value), f64, bytes, text, tuple.
    auto mixed = tree_of(dict({{"t", 1},
                               {tuple({1, 2}), 2},
                               {testing::bytes("b"), 3},
                               {2.5, 4},
                               {testing::big_int("-100000000000000000000"), 5},
                               {7, 6},
                               {testing::big_int("100000000000000000000"), 7},
                               {true, 8},
                               {testing::none(), 9}}));
    // Big integers take their place among the small ones by value: -10^20 before 7 and 10^20 after
    // it. Across kinds the value does not count, so 2.5 stands behind 10^20.
    EXPECT_EQ(canonical(mixed.root()),
              "{None:9,True:8,-100000000000000000000:5,7:6,100000000000000000000:7,"
              "f:4004000000000000:4,b62:3,s't':1,(1,2):2}");
}

TEST(PickleReaderTest, LargeDictsSortAndKeepTheLaterOfEqualKeys) {
    // More keys than the small-dict sort takes: integer and text keys mixed, two of each
    // written twice, the later value staying.
    std::vector<std::pair<Pv, Pv>> entries;
    // Counts down so that the input is far from sorted. Even numbers become integer keys and odd
    // ones texts, twenty of each.
    for (int i = 40; i > 0; --i) {
        if (i % 2 == 0) {
            entries.emplace_back(i, i);
        } else {
            entries.emplace_back("k" + std::to_string(i), i);
        }
    }
    // Rewrites two integer and two text keys at the very end, far from their first pairs except
    // for 8, so 44 pairs have to shrink to 40 entries.
    entries.emplace_back(8, 1008);
    entries.emplace_back("k9", 1009);
    entries.emplace_back(40, 1040);
    entries.emplace_back("k39", 1039);
    std::string expected = "{";
    // Integers rank before texts, so the expected string starts with all the even keys in numeric
    // order.
    for (int i = 2; i <= 40; i += 2) {
        const int value = i == 8 ? 1008 : (i == 40 ? 1040 : i);
        expected += std::to_string(i) + ":" + std::to_string(value) + ",";
    }
    std::vector<std::string> texts;
    for (int i = 1; i < 40; i += 2)
        texts.push_back("k" + std::to_string(i));
    // Texts sort by bytes and not by number: k1, k11 and k19 come before k3. The list is sorted as
    // strings, and the number is then recovered from each key.
    std::sort(texts.begin(), texts.end());
    for (const auto& text : texts) {
        const int i = std::stoi(text.substr(1));
        const int value = i == 9 ? 1009 : (i == 39 ? 1039 : i);
        expected += "s'" + text + "':" + std::to_string(value) + ",";
    }
    // Turns the comma after the last entry into the closing brace.
    expected.back() = '}';
    const auto bytes = testing::write_pickle(dict(entries), {2, true, true});
    auto tree = read_pickle(bytes);
    ASSERT_TRUE(tree.ok()) << display(tree.error());
    EXPECT_EQ(canonical(tree->root()), expected);
}

TEST(PickleReaderTest, DictsRepeatingTheKeysOfAnEarlierDictSortAlike) {
    // Memoized keys make these dicts' keys the very same nodes, so the later ones take the
    // order found for the first; a change of order or of one key must not.
    const Pv value = list({
        dict({{"k4", 1}, {"k2", 2}, {"k3", 3}, {"k1", 4}, {"k2", 5}}),
        dict({{"k4", 10}, {"k2", 11}, {"k3", 12}, {"k1", 13}, {"k2", 14}}),
        dict({{"k3", 20}, {"k1", 21}, {"k4", 22}, {"k2", 23}, {"k2", 24}}),
        dict({{"k4", 30}, {"k2", 31}, {"k3", 32}, {"k1", 33}, {"k5", 34}}),
        dict({{"k5", 40}, {"k4", 41}, {"k3", 42}, {"k2", 43}, {"k1", 44}}),
        dict({{"k4", 50}, {"k2", 51}, {"k3", 52}, {"k1", 53}, {"k2", 54}}),
    });
    auto tree = read_pickle(testing::write_pickle(value, {2, true, true}));
    ASSERT_TRUE(tree.ok()) << display(tree.error());
    // Sorting the first dict picks its entries 3, 4, 2 and 0, dropping the earlier k2. The second
    // and sixth dicts may reuse that. On the third the same picks would give k2, k2, k4, k3, and
    // on the fourth they would lose a key, as its last one is k5 and not a repeat. Each dict has
    // its own range of values, so an entry taken from the wrong dict shows.
    EXPECT_EQ(canonical(tree->root()),
              "[{s'k1':4,s'k2':5,s'k3':3,s'k4':1},{s'k1':13,s'k2':14,s'k3':12,s'k4':10},"
              "{s'k1':21,s'k2':24,s'k3':20,s'k4':22},"
              "{s'k1':33,s'k2':31,s'k3':32,s'k4':30,s'k5':34},"
              "{s'k1':44,s'k2':43,s'k3':42,s'k4':41,s'k5':40},"
              "{s'k1':53,s'k2':54,s'k3':52,s'k4':50}]");
}

TEST(PickleReaderTest, TreesAndMemosBeyondTheirFirstBlocksReadWhole) {
    // 200,000 distinct texts, each memoized, then all fetched again from the memo: the memo
    // fills more than its first chunk and the tree grows into its large blocks.
    std::vector<Pv> texts;
    for (int i = 0; i < 200000; ++i)
        texts.emplace_back("t" + std::to_string(i));
    // The second list holds equal texts; the memo has to turn them into the same nodes as in the
    // first, which same_node checks below.
    std::vector<Pv> again = texts;
    const Pv value = list({list(texts), list(again), testing::none()});
    const auto bytes = testing::write_pickle(value, {2, true, true});
    auto tree = read_pickle(bytes);
    ASSERT_TRUE(tree.ok()) << display(tree.error());
    // More than 4 MiB shows that the tree really outgrew its early blocks; a smaller input would
    // let the test pass without reaching them.
    EXPECT_GT(tree->arena_bytes(), std::size_t{4} << 20);
    const auto items = tree->root().elements();
    ASSERT_EQ(items.size(), 3u);
    const auto first = items[0].elements();
    const auto second = items[1].elements();
    // The sizes are asserted before the loop, which indexes both lists with the same i.
    ASSERT_EQ(first.size(), 200000u);
    ASSERT_EQ(second.size(), 200000u);
    // A stride of 997 samples 201 of the texts across the whole range, the last at 199400. The
    // final element is checked separately after the loop.
    for (std::size_t i = 0; i < first.size(); i += 997) {
        EXPECT_EQ(first[i].as_text(), "t" + std::to_string(i));
        EXPECT_TRUE(second[i].same_node(first[i])) << i;
    }
    EXPECT_EQ(second.back().as_text(), "t199999");
    EXPECT_TRUE(items[2].is_none());
    // A none stored in the memo comes back as none; a slot never stored still fails.
    EXPECT_EQ(read_canonical("Nq\x00h\x00\x86."s), "(None,None)");
    EXPECT_EQ(read_canonical("Nq\x00h\x01."s),
              "eval error at offset 3: memo value not found at index 1");
}

TEST(PickleReaderTest, WrittenPicklesReadBackInEveryProtocolAndForm) {
    // Each entry aims at forms a writer may choose between: integers around the one-byte, two-byte
    // and four-byte limits, tuples of zero, one and four items, an object with and without state,
    // and a text repeated so that the memo comes into play.
    const Pv value = dict({
        {"text", "caf\xc3\xa9 \xf0\x9f\x98\x80 back\\slash\nline"},
        {"numbers", list({0, 255, 256, 65536, -1, std::int64_t{4181604048},
                          std::int64_t{-9000000000000000000}, 0.1, -2.5e300})},
        {"big", testing::big_int("-1180591620717411303424")},
        {"bytes", testing::bytes("\x00\xff\x80z"s)},
        {"empty bytes", testing::bytes("")},
        {"flags", tuple({true, false, testing::none()})},
        {"nested", list({tuple({}), tuple({1}), tuple({1, 2, 3, 4}), dict({})})},
        {"sets", list({testing::set({1}), testing::set({"x"}, true)})},
        {"object", testing::object("GameParams", "GPData", dict({{"x", 1}, {"y", list({})}}))},
        {"stateless", testing::object("GameParams", "Empty", testing::none())},
        {"repeated", list({"key", "key", "key"})},
        {5, "an integer key"},
    });
    std::vector<Pv> long_list;
    for (int i = 0; i < 2500; ++i)
        long_list.emplace_back(i);
    const Pv with_batches = testing::with(value, "long", list(long_list));
    // One expected text for every combination: protocol, Python 2 style and object form may change
    // the bytes, but not the tree that comes back.
    const std::string expected = canonical(tree_of(with_batches).root());
    for (int protocol : {0, 2, 4}) {
        for (bool python2 : {false, true}) {
            for (auto form : {testing::ObjectForm::Reconstructor, testing::ObjectForm::NewObj}) {
                testing::PickleOptions options{protocol, python2, true, form};
                const auto bytes = testing::write_pickle(with_batches, options);
                auto tree = read_pickle(bytes);
                ASSERT_TRUE(tree.ok()) << protocol << python2 << display(tree.error());
                EXPECT_EQ(canonical(tree->root()), expected) << protocol << python2;
            }
        }
    }
}

// --- Value access -----------------------------------------------------------------------------

TEST(PickleValueTest, GettersConvertOnlyTheirKinds) {
    auto tree = tree_of(dict({{"int", 5},
                              {"f64", 0.1},
                              {"bool", true},
                              {"big", testing::big_int("100000000000000000000")},
                              {"text", "x"},
                              {"bytes", testing::bytes("x")}}));
    const auto d = *as_dict(tree.root());
    // An integer converts to f32 as well, so callers need not care whether a whole number was
    // pickled as 5 or 5.0.
    EXPECT_EQ(get_f32(d, "int"), 5.0f);
    EXPECT_EQ(get_f32(d, "f64"), 0.1f);
    // The stored f64 is rounded to the nearest f32, about 0.1000000015, so widening it again does
    // not give back 0.1.
    EXPECT_NE(static_cast<double>(*get_f32(d, "f64")), 0.1);
    // A bool is refused although Python counts it as an integer. A missing key and a value of the
    // wrong kind look the same to the caller.
    for (const char* key : {"bool", "big", "text", "missing"})
        EXPECT_FALSE(get_f32(d, key).has_value()) << key;
    EXPECT_EQ(get_text(d, "text"), "x");
    EXPECT_FALSE(get_text(d, "bytes").has_value());

    auto run = tree_of(tuple({1, "a", 2.5, true}));
    // Items of other kinds are skipped and the rest keep their order, so the result can be shorter
    // than the input and its positions need not match.
    EXPECT_EQ(collect_numbers(run.root().elements()), (std::vector<float>{1.0f, 2.5f}));
    EXPECT_TRUE(collect_numbers({}).empty());
    auto texts = tree_of(list({"a", 1, "b"}));
    EXPECT_EQ(collect_texts(texts.root().elements()), (std::vector<std::string>{"a", "b"}));
}

TEST(PickleValueTest, KeysAreExactTexts) {
    auto tree = tree_of(dict({{testing::bytes("id"), 1}, {"Name", 2}}));
    const auto d = *as_dict(tree.root());
    // The dict has a key of the bytes id, which is not the text id. Lookups by text do not convert
    // between the two.
    EXPECT_FALSE(d.contains("id"));
    EXPECT_FALSE(d.contains("name"));
    EXPECT_TRUE(d.contains("Name"));
    auto walk = tree_of(dict({{"b", 1}, {"a", 2}, {"ab", 3}, {"B", 4}}));
    std::vector<std::string> order;
    for (const auto& entry : as_dict(walk.root())->entries())
        order.emplace_back(*entry.key.as_text());
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(PickleValueTest, AsDictViewsDictsAndObjectStates) {
    // Even an empty list or tuple gives no value, which is different from an empty dict.
    EXPECT_FALSE(as_dict(tree_of(list({})).root()).has_value());
    EXPECT_FALSE(as_dict(tree_of(tuple({})).root()).has_value());
    auto with_state = tree_of(testing::object("m", "C", dict({{"k", 1}})));
    ASSERT_TRUE(as_dict(with_state.root()).has_value());
    EXPECT_EQ(as_dict(with_state.root())->find("k")->as_int(), 1);
    auto without_state = tree_of(testing::object("m", "C", testing::none()));
    ASSERT_TRUE(as_dict(without_state.root()).has_value());
    // An object without state acts as an empty dict, so a lookup in it simply finds nothing and
    // callers need no special case.
    EXPECT_TRUE(as_dict(without_state.root())->empty());

    // Objects reached through the reconstructor and through NEWOBJ with BUILD, as read.
    for (auto form : {testing::ObjectForm::Reconstructor, testing::ObjectForm::NewObj}) {
        const auto bytes = testing::write_pickle(
            testing::object("GameParams", "GPData", dict({{"id", 3}})), {2, false, true, form});
        auto tree = read_pickle(bytes);
        ASSERT_TRUE(tree.ok());
        const auto state = as_dict(tree->root());
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->find("id")->as_int(), 3);
    }
    // A (dict, slots) state merges both; a second BUILD adds to the first.
    auto merged =
        read_pickle(span_of("cmod\nC\n)\x81}(U\x01"
                            "aK\x01u}(U\x01"
                            "bK\x02u\x86"
                            "b}(U\x01"
                            "aK\x03u"
                            "b."));
    ASSERT_TRUE(merged.ok()) << display(merged.error());
    // The first BUILD takes the tuple ({a:1}, {b:2}) and merges it to a:1, b:2. The second brings
    // a:3, which replaces a and leaves b in place.
    EXPECT_EQ(canonical(merged->root()), "obj(mod.C|{s'a':3,s'b':2})");
}

TEST(PickleValueTest, DebugTextsNameTheKind) {
    auto tree = tree_of(
        list({5, 5.0, "x", testing::none(), true, testing::big_int("-100000000000000000000")}));
    // The names tell apart values that would print alike: 5 is I64(5) and 5.0 is F64(5.0), while
    // an integer beyond 64 bits is shown as Int.
    EXPECT_EQ(debug(tree.root()),
              "List([I64(5), F64(5.0), String(\"x\"), None, Bool(true), "
              "Int(-100000000000000000000)])");
}

}  // namespace
}  // namespace hullkit
