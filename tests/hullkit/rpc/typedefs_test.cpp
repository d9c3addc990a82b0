/*
 * Feeds small XML texts through the type declaration parser and compares each outcome as text: a
 * byte count, the word "variable" or the displayed error. size_of calls declared, which reads the
 * XML and hands its root element to parse_type_decl, so one table can hold successes and failures
 * alike. Tests of named types first build an alias table with load_type_aliases, then pass it to
 * the same helpers. The table must be loaded successfully before it is dereferenced, which is why
 * those tests assert on it first.
 */
#include "rpc/typedefs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "rpc/xml_read.hpp"

namespace hullkit::typedefs_test {
namespace {

// The span borrows the string's buffer and copies nothing. A temporary string lasts until the end
// of the full expression, which is enough when the parser call is in that same expression; a span
// kept in a variable would need a string that outlives it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The declaration that is the document's element, parsed with the given aliases.
Result<DataType, GameDataError> declared(const std::string& xml, const TypeAliases& aliases = {}) {
    // The tree is destroyed on return, so a returned DataType must own what it needs instead of
    // pointing at nodes.
    pugi::xml_document document;
    if (auto parsed = parse_xml(document, bytes_of(xml), "test"); !parsed)
        return fail(parsed.error());
    return parse_type_decl(document.document_element(), aliases);
}

// The fixed size of the declaration, or its failure text.
std::string size_of(const std::string& xml, const TypeAliases& aliases = {}) {
    auto type = declared(xml, aliases);
    if (!type) return display(type.error());
    // VARIABLE_SIZE is a marker, so it is tested before the number is printed. It can't be the
    // largest 64-bit value: the table expects 18446744073709551615 bytes to come back as a plain
    // number.
    const std::uint64_t size = type_fixed_size(*type);
    return size == VARIABLE_SIZE ? "variable" : std::to_string(size);
}

// Type names are case-sensitive and trimmed, including of Unicode spaces. The name may also come
// from a comment or a child element directly inside the declaration, while comments and stray text
// between the entries of <Properties> are skipped.
TEST(TypeDeclTest, SizesOfDeclarations) {
    // Fixed sizes multiply and add without padding: two VECTOR3 of 12 bytes make 24, and UINT8
    // plus UINT32 make 5. One variable member makes the whole dict variable, and so does an
    // <AllowNone> element even when it says false. A missing <size> is fine for ARRAY, which
    // becomes variable, but an error for TUPLE. A size one above the 64-bit maximum is refused,
    // not wrapped to 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<T>\n   INT32  \n</T>", "4"},
        {"<T>int32</T>", "Unrecognized type int32"},
        {"<T>FLOAT</T>", "4"},
        {"<T>FLOAT32</T>", "4"},
        {"<T>FLOAT64</T>", "Unrecognized type FLOAT64"},
        {"<T>PYTHON</T>", "variable"},
        {"<T>MAILBOX</T>", "variable"},
        {"<T>USER_TYPE</T>", "variable"},
        {"<T>BLOB</T>", "variable"},
        {"<T>UNICODE_STRING</T>", "variable"},
        {"<T>VECTOR2</T>", "8"},
        {"<T>ARRAY <of>INT16</of> <size>5</size></T>", "10"},
        {"<T>ARRAY <of>INT16</of></T>", "variable"},
        {"<T>ARRAY <of>STRING</of><size>3</size></T>", "variable"},
        {"<T>ARRAY <size>3</size></T>", "missing element <of> in type declaration <T>"},
        {"<T>TUPLE <of>VECTOR3</of><size>2</size></T>", "24"},
        {"<T>TUPLE <of>VECTOR3</of></T>", "missing element <size> in type declaration <T>"},
        {"<T>ARRAY <of>UINT8</of><size> +7 </size></T>", "7"},
        {"<T>ARRAY <of>UINT8</of><size>-7</size></T>", "invalid unsigned number '-7' in <size>"},
        {"<T>ARRAY <of>UINT8</of><size>7a</size></T>", "invalid unsigned number '7a' in <size>"},
        {"<T>ARRAY <of>UINT8</of><size>+</size></T>", "invalid unsigned number '+' in <size>"},
        {"<T>ARRAY <of>UINT8</of><size></size></T>", "missing number text in <size>"},
        {"<T>ARRAY <of>UINT8</of><size>18446744073709551616</size></T>",
         "invalid unsigned number '18446744073709551616' in <size>"},
        {"<T>ARRAY <of>UINT8</of><size>18446744073709551615</size></T>", "18446744073709551615"},
        {"<T>FIXED_DICT <Properties><a><Type>UINT8</Type></a><b><Type>UINT32</Type></b>"
         "</Properties></T>",
         "5"},
        {"<T>FIXED_DICT <Properties><a><Type>UINT8</Type></a><b><Type>STRING</Type></b>"
         "<c><Type>UINT32</Type></c></Properties></T>",
         "variable"},
        {"<T>FIXED_DICT <AllowNone>false</AllowNone><Properties><a><Type>UINT8</Type></a>"
         "</Properties></T>",
         "variable"},
        {"<T>FIXED_DICT</T>", "0"},
        {"<T>FIXED_DICT <Properties><!-- skipped --> text <a><Type>UINT8</Type></a></Properties>"
         "<Other>x</Other></T>",
         "1"},
        {"<T>FIXED_DICT <Properties><a><Kind>UINT8</Kind></a></Properties></T>",
         "missing element <Type> in type declaration <a>"},
        {"<T><!--UINT8--></T>", "1"},
        {"<T><Inner> UINT16 </Inner></T>", "2"},
        {"<T/>", "missing type name in <T>"},
        {"<T>\xc2\xa0\xe2\x80\x83UINT8\xe3\x80\x80</T>", "1"},  // NBSP, EM SPACE, IDEOGRAPHIC
    };
    for (const auto& [xml, expected] : cases)
        EXPECT_EQ(size_of(xml), expected) << xml;
}

TEST(TypeDeclTest, AliasesAreSharedWhereUsedAndBaseNamesComeFirst) {
    // Entries load in document order, so PAIR can use ID: two UINT16 make 4 bytes. The trailing
    // comment must not be taken for an alias.
    auto aliases = load_type_aliases(bytes_of(
        "<root><ID> UINT16 </ID><INT8> UINT64 </INT8><TWICE>UINT8</TWICE><TWICE>UINT32</TWICE>"
        "<PAIR>TUPLE <of>ID</of><size>2</size></PAIR><!-- comment --></root>"));
    ASSERT_TRUE(aliases.ok()) << display(aliases.error());
    EXPECT_EQ(size_of("<T>ID</T>", *aliases), "2");
    auto alias = declared("<T>ID</T>", *aliases);
    // A use of an alias keeps its name in an AliasType wrapper instead of turning into a bare
    // UINT16.
    ASSERT_TRUE(std::holds_alternative<AliasType>(alias->value));
    EXPECT_EQ(std::get<AliasType>(alias->value).name, "ID");
    // The alias called INT8 stands for 8 bytes; a result of 1 shows that the built-in name wins.
    EXPECT_EQ(size_of("<T>INT8</T>", *aliases), "1");
    // Of two aliases with one name the later counts: UINT32 gives 4, where the first would give 1.
    EXPECT_EQ(size_of("<T>TWICE</T>", *aliases), "4");
    EXPECT_EQ(size_of("<T>PAIR</T>", *aliases), "4");

    // A uses B before B is declared. One such forward reference fails the whole load, not just the
    // entry.
    auto early = load_type_aliases(bytes_of("<root><A>B</A><B>UINT8</B></root>"));
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(display(early.error()), "Unrecognized type B");
}

// Aliases built from two uses of the one before: 30 levels spell 2^30 leaves in a few KB. Each
// level costs the nodes its own declaration holds (the budget stated: one node per declared
// type element), and the size is still the whole type's.
TEST(TypeDeclTest, AliasesBuiltFromEarlierOnesCostTheirOwnDeclarations) {
    // Builds the alias file from a template in which each @ stands for the previous level's name,
    // so A1 is made of two A0 or, for the tuple, of A0 twice.
    const auto doubling = [](const std::string& level) {
        std::string xml = "<root><A0>UINT8</A0>";
        for (int i = 1; i <= 30; ++i) {
            const std::string name = "A" + std::to_string(i);
            const std::string below = "A" + std::to_string(i - 1);
            std::string body = level;
            // The search restarts at the front after each replacement; it ends because the
            // inserted name contains no @.
            for (std::size_t at; (at = body.find("@")) != std::string::npos;)
                body.replace(at, 1, below);
            xml += "<" + name + ">" + body + "</" + name + ">";
        }
        return xml + "</root>";
    };
    struct Case {
        const char* what;
        std::string xml;
        std::uint64_t nodes;  // type elements declared
    };
    // A0 counts as one node. Each dict level adds three, the dict and its two <Type> elements, for
    // 91 in all; each tuple level adds two, the tuple and its <of>, for 61. Expanding the aliases
    // at each use would double the count per level instead.
    const std::vector<Case> cases = {
        {"dict of two",
         doubling("FIXED_DICT <Properties><a><Type>@</Type></a><b><Type>@</Type></b>"
                  "</Properties>"),
         1 + 30 * 3},
        {"tuple of two", doubling("TUPLE <of>@</of><size>2</size>"), 1 + 30 * 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t nodes = 0;
        auto aliases = load_type_aliases(bytes_of(c.xml), &nodes);
        ASSERT_TRUE(aliases.ok()) << display(aliases.error());
        EXPECT_EQ(nodes, c.nodes);
        // A0 is one byte and each level doubles it, so A30 is 1073741824 bytes, which still fits
        // the 32-bit shift.
        EXPECT_EQ(size_of("<T>A30</T>", *aliases), std::to_string(1u << 30));
        // Every use shares the alias table's own type.
        auto used = declared("<T>A30</T>", *aliases);
        ASSERT_TRUE(used.ok());
        EXPECT_EQ(std::get<AliasType>(used->value).type, aliases->at("A30").type);
    }
}

TEST(TypeDeclTest, BrokenFilesFailWithTheReadersText) {
    // The byte 0xFF can't occur in UTF-8, so this input fails on its encoding although its tags
    // match.
    auto not_utf8 = load_type_aliases(bytes_of("<root><A>\xff</A></root>"));
    ASSERT_FALSE(not_utf8.ok());
    EXPECT_EQ(display(not_utf8.error()), "alias.xml is not valid UTF-8");
    auto not_xml = load_type_aliases(bytes_of("<root><A>UINT8</B></root>"));
    ASSERT_FALSE(not_xml.ok());
    // Only the prefix is fixed, since the rest is the XML reader's own wording. With a start
    // position of 0, rfind matches at the front or not at all.
    EXPECT_EQ(display(not_xml.error()).rfind("alias.xml: ", 0), 0u);
}

// `arrays` ARRAY declarations around `inner`, in an element named `name`.
std::string nested_arrays(int arrays, const std::string& inner = "UINT8",
                          const std::string& name = "T") {
    // One array around the default inner type gives <T>ARRAY<of>UINT8</of></T>. The closing tags
    // must match the opening ones in number, or the test would meet an XML error instead of the
    // depth limit.
    std::string xml = "<" + name + ">";
    for (int i = 0; i < arrays; ++i)
        xml += "ARRAY<of>";
    xml += inner;
    for (int i = 0; i < arrays; ++i)
        xml += "</of>";
    return xml + "</" + name + ">";
}

TEST(TypeDeclTest, NestingIsBoundedAndTheBoundItselfParses) {
    // 63 arrays and the base type: 64 levels.
    EXPECT_EQ(size_of(nested_arrays(63)), "variable");
    // One array more makes 65 levels, the first depth refused.
    EXPECT_EQ(size_of(nested_arrays(64)), "type declarations nested deeper than 64 levels");
    // Far deeper input fails the same way, without running out of stack.
    EXPECT_EQ(size_of(nested_arrays(100000)), "type declarations nested deeper than 64 levels");

    // An alias brings its 41 levels along.
    auto aliases =
        load_type_aliases(bytes_of("<root>" + nested_arrays(40, "UINT8", "DEEP") + "</root>"));
    ASSERT_TRUE(aliases.ok()) << display(aliases.error());
    // The alias use counts as a level of its own: 22 arrays, the use and its 41 levels make
    // exactly 64, and 23 arrays make 65. Without that extra level, 23 would still pass.
    EXPECT_EQ(size_of(nested_arrays(22, "DEEP"), *aliases), "variable");
    EXPECT_EQ(size_of(nested_arrays(23, "DEEP"), *aliases),
              "type declarations nested deeper than 64 levels");
}

}  // namespace
}  // namespace hullkit::typedefs_test
