/*
 * Checks how entity definition files become specs, first one XML text at a time, then as a whole
 * load from an in-memory file system. The EntityDefTest cases pass text to parse_def through
 * def_of or failure_of and look at the parsed lists or the error text. The EntityDefsLoadTest
 * cases build their files from small text helpers and mostly go through load, which runs
 * load_entity_defs over a RecordingLayer and returns the result beside the paths opened. Order
 * matters in much of this: opened files, merged methods and sorted properties are compared as
 * exact sequences.
 */
#include "rpc/entitydefs.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_params/provider.hpp"
#include "support/game_files.hpp"
#include "support/game_params.hpp"

namespace hullkit {
namespace {

// The span only views the string's characters, so the text must outlive every use of it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Throws on a parse error because the ASSERT macros cannot be used in a function that returns a
// value; the exception fails the calling test with the parser's message.
DefFile def_of(const std::string& xml, const TypeAliases& aliases = {}) {
    auto def = parse_def(bytes_of(xml), aliases);
    if (!def) throw std::runtime_error(display(def.error()));
    return *def;
}

// Returns "parsed" on success, so a text that unexpectedly parses shows up as a readable mismatch
// against the expected message.
std::string failure_of(const std::string& xml) {
    auto def = parse_def(bytes_of(xml), {});
    return def ? "parsed" : display(def.error());
}

std::vector<std::string> names(const std::vector<EntityMethod>& methods) {
    std::vector<std::string> out;
    for (const auto& method : methods)
        out.push_back(method.name);
    return out;
}

std::vector<std::string> names(const std::vector<EntityProperty>& properties) {
    std::vector<std::string> out;
    for (const auto& property : properties)
        out.push_back(property.name);
    return out;
}

TEST(EntityDefTest, MethodStreamSizes) {
    const DefFile def = def_of(
        "<root><ClientMethods>"
        "<a><Arg>INT32</Arg><Arg>STRING</Arg></a>"
        "<b><Arg>UINT8</Arg><Arg>VECTOR3</Arg><VariableLengthHeaderSize>2</"
        "VariableLengthHeaderSize></b>"
        "<c/>"
        "</ClientMethods></root>");
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& method : def.client_methods)
        sizes[method.name] = method_stream_size(method);
    // b adds up to 15: 1 for UINT8, 12 for VECTOR3 and its stated header size of 2. c has no
    // arguments, leaving the default header of 1. The STRING in a has no fixed size and lifts the
    // result to 65536, far above any sum of fixed sizes here.
    EXPECT_EQ(sizes, (std::map<std::string, std::uint64_t>{{"a", 65536}, {"b", 15}, {"c", 1}}));
    // Written as a, b, c but listed by rising stream size: 1, 15, 65536.
    EXPECT_EQ(names(def.client_methods), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(EntityDefTest, ArgumentsAndHeaderSizes) {
    const DefFile def = def_of(
        "<root><BaseMethods>"
        "<mixed><Arg>UINT8</Arg><Args><x>UINT16</x><!-- skipped --><y>UINT32</y></Args>"
        "<Other>STRING</Other><Arg>INT8</Arg></mixed>"
        "<plus><VariableLengthHeaderSize> +3 </VariableLengthHeaderSize></plus>"
        "<word><VariableLengthHeaderSize>three</VariableLengthHeaderSize></word>"
        "<blank><VariableLengthHeaderSize>  </VariableLengthHeaderSize></blank>"
        "</BaseMethods></root>");
    ASSERT_EQ(def.base_methods.size(), 4u);
    std::vector<std::uint64_t> arg_sizes;
    for (const auto& arg : def.base_methods[0].args)
        arg_sizes.push_back(type_fixed_size(arg));
    // <Arg> elements and the children of <Args> join one list in document order, giving 1, 2, 4,
    // 1. The comment inside <Args> and the <Other> element add nothing.
    EXPECT_EQ(arg_sizes, (std::vector<std::uint64_t>{1, 2, 4, 1}));
    // Base methods stay in document order, so index 1 is <plus>. Its " +3 " is read as 3 despite
    // the spaces and the sign.
    EXPECT_EQ(def.base_methods[1].variable_length_header_size, 3u);
    // Text that is not a number, or is only spaces, falls back to 1. An element with no text at
    // all is an error instead, as the check below shows.
    EXPECT_EQ(def.base_methods[2].variable_length_header_size, 1u);
    EXPECT_EQ(def.base_methods[3].variable_length_header_size, 1u);
    EXPECT_EQ(
        failure_of("<root><CellMethods><m><VariableLengthHeaderSize/></m></CellMethods></root>"),
        "missing text of <VariableLengthHeaderSize> in method <m>");
}

TEST(EntityDefTest, PropertiesFlagsAndImplements) {
    const DefFile def = def_of(
        "<root><Properties>"
        "<a><Type>UINT8</Type><Flags>\n  ALL_CLIENTS\n</Flags><Extra/></a>"
        "<!-- between -->"
        "<b><Type>STRING</Type><Flags>BASE</Flags></b>"
        "</Properties><Properties><c><Type>UINT8</Type><Flags>BASE</Flags></c></Properties>"
        "<Implements><Interface> Spaced </Interface><Other>Plain</Other></Implements>"
        "</root>");
    // Only the first <Properties> section counts, so c is missing. The comment between a and b and
    // the unknown <Extra> child are passed over.
    EXPECT_EQ(names(def.properties), (std::vector<std::string>{"a", "b"}));
    // The flag text is trimmed before it is matched, so the line breaks around ALL_CLIENTS do no
    // harm; letter case does matter, as the all_clients failure below shows.
    EXPECT_EQ(def.properties[0].flag, PropertyFlag::ALL_CLIENTS);
    // The tag name of an entry is ignored and its text is kept with its spaces. Trimming is left
    // to the load, which does it for some names only.
    EXPECT_EQ(def.implements, (std::vector<std::string>{" Spaced ", "Plain"}));

    EXPECT_EQ(failure_of("<root><Properties><a><Type>UINT8</Type><Flags>all_clients</Flags></a>"
                         "</Properties></root>"),
              "Unrecognized flag all_clients!");
    EXPECT_EQ(failure_of("<root><Properties><a><Type>UINT8</Type></a></Properties></root>"),
              "missing element <Flags> in property <a>");
    EXPECT_EQ(failure_of("<root><Properties><a><Flags>BASE</Flags></a></Properties></root>"),
              "missing element <Type> in property <a>");
    EXPECT_EQ(failure_of("<root><Implements><I/></Implements></root>"),
              "missing interface name in <Implements> of definition");
    EXPECT_EQ(failure_of("<other/>"), "missing element <root> in definition");
}

// Records the path of every file opened through it.
class RecordingLayer final : public FsOps {
  public:
    explicit RecordingLayer(std::map<std::string, std::string> files)
        : inner_("files", std::move(files)) {}

    std::string debug_text() const override { return "RecordingLayer"; }
    Result<std::vector<std::string>, FsError> read_dir(const std::string& path) const override {
        return inner_.read_dir(path);
    }
    Result<MemoryStream, FsError> open_file(const std::string& path) const override {
        // Recorded before the file is looked up, so a path that fails to open is listed too. The
        // missing alias test relies on that.
        opened.push_back(path);
        return inner_.open_file(path);
    }
    Result<VfsMetadata, FsError> metadata(const std::string& path) const override {
        return inner_.metadata(path);
    }
    Result<bool, FsError> exists(const std::string& path) const override {
        return inner_.exists(path);
    }

    // Mutable because open_file is const but still has to note each path.
    mutable std::vector<std::string> opened;

  private:
    testing::StubLayer inner_;
};

std::string entity_list(const std::string& entities) {
    // The second section names an entity that the tests give no definition file, so a load that
    // read past the first section would fail.
    return "<root><ClientServerEntities>" + entities +
           "</ClientServerEntities><ClientServerEntities><Ignored/></ClientServerEntities></root>";
}

std::string definition(const std::string& client_methods, const std::string& implements = "",
                       const std::string& properties = "") {
    // The same methods go into both the client and the base section, so one file shows the sorted
    // client list and the unsorted base list side by side.
    return "<root><ClientMethods>" + client_methods + "</ClientMethods><Implements>" + implements +
           "</Implements><Properties>" + properties + "</Properties><BaseMethods>" +
           client_methods + "</BaseMethods></root>";
}

// A method whose stream size is its header size.
std::string method(const std::string& name, int size) {
    return "<" + name + "><VariableLengthHeaderSize>" + std::to_string(size) +
           "</VariableLengthHeaderSize></" + name + ">";
}

// The layer is created inside load, so the paths it recorded are handed back together with the
// result.
struct Loaded {
    Result<std::vector<EntitySpec>, GameDataError> specs;
    std::vector<std::string> opened;
};

Loaded load(std::map<std::string, std::string> files) {
    // emplace keeps an entry that is already there, so a test can supply its own alias file.
    // Otherwise ID stands for UINT8, which the property test uses.
    files.emplace("/scripts/entity_defs/alias.xml", "<root><ID>UINT8</ID></root>");
    auto layer = std::make_shared<RecordingLayer>(std::move(files));
    auto specs = load_entity_defs(GameVfs(layer));
    return {std::move(specs), layer->opened};
}

TEST(EntityDefsLoadTest, InterfacesMergeBeforeTheEntityInReadingOrder) {
    auto loaded = load({
        {"/scripts/entities.xml", entity_list("<!-- c --><Ship/>")},
        {"/scripts/entity_defs/Ship.def",
         definition(method("own5", 5) + method("own1", 1), "<I>A</I>")},
        {"/scripts/entity_defs/interfaces/A.def",
         definition(method("a3", 3) + method("a5", 5), "<I>\n  B\n</I>")},
        {"/scripts/entity_defs/interfaces/B.def", definition(method("b5", 5))},
    });
    ASSERT_TRUE(loaded.specs.ok()) << display(loaded.specs.error());
    // Aliases come first, then the entity list, the entity and its interfaces, outer before
    // nested. B.def is found although A names it with line breaks around it, so names listed by an
    // interface are trimmed.
    EXPECT_EQ(loaded.opened,
              (std::vector<std::string>{"/scripts/entity_defs/alias.xml", "/scripts/entities.xml",
                                        "/scripts/entity_defs/Ship.def",
                                        "/scripts/entity_defs/interfaces/A.def",
                                        "/scripts/entity_defs/interfaces/B.def"}));
    ASSERT_EQ(loaded.specs->size(), 1u);
    const EntitySpec& ship = (*loaded.specs)[0];
    EXPECT_EQ(ship.name, "Ship");
    // Merged B, A, Ship: b5 a3 a5 own1 own5 (each file already sorted), then sorted stably.
    EXPECT_EQ(names(ship.client_methods),
              (std::vector<std::string>{"own1", "a3", "b5", "a5", "own5"}));
    // Base methods follow the same merge order, B, A, Ship, but are not sorted: own5 stays ahead
    // of own1 as the file has them.
    EXPECT_EQ(names(ship.base_methods),
              (std::vector<std::string>{"b5", "a3", "a5", "own5", "own1"}));
}

TEST(EntityDefsLoadTest, NestedInterfacesMayNotListMore) {
    auto loaded = load({
        {"/scripts/entities.xml", entity_list("<Ship/>")},
        {"/scripts/entity_defs/Ship.def", definition("", "<I>A</I>")},
        {"/scripts/entity_defs/interfaces/A.def", definition("", "<I>B</I><I>C</I>")},
        {"/scripts/entity_defs/interfaces/B.def", definition("", "<I>D</I>")},
        {"/scripts/entity_defs/interfaces/C.def", definition("")},
    });
    ASSERT_FALSE(loaded.specs.ok());
    // An entity's interface may list interfaces, but those may not list any themselves: Ship → A →
    // B is allowed, and B listing D fails. D.def is not among the files, yet the error is the
    // assertion and not a failed open, so the load stops before trying it.
    EXPECT_EQ(display(loaded.specs.error()), "assertion failed: b.implements.is_empty()");
    // Every nested interface is read before the check.
    EXPECT_EQ(loaded.opened.back(), "/scripts/entity_defs/interfaces/C.def");
}

TEST(EntityDefsLoadTest, AnEntitysInterfaceNamesAreNotTrimmed) {
    auto loaded = load({
        {"/scripts/entities.xml", entity_list("<Ship/>")},
        {"/scripts/entity_defs/Ship.def", definition("", "<I>\n  A\n</I>")},
        {"/scripts/entity_defs/interfaces/A.def", definition("")},
    });
    ASSERT_FALSE(loaded.specs.ok());
    EXPECT_EQ(display(loaded.specs.error()), "failed to open file");
    // The outer error says only that an open failed; the path and the reason are in its source.
    const auto cause = source(loaded.specs.error());
    ASSERT_TRUE(cause.has_value());
    EXPECT_EQ(display(*cause),
              "Could not open file for '/scripts/entity_defs/interfaces/\n  A\n.def': "
              "The file or directory could not be found");
}

TEST(EntityDefsLoadTest, PropertiesSplitByFlagAndSortByFixedSize) {
    const std::string properties =
        "<s><Type>STRING</Type><Flags>ALL_CLIENTS</Flags></s>"
        "<u1><Type>UINT8</Type><Flags>BASE_AND_CLIENT</Flags></u1>"
        "<d><Type>FIXED_DICT<Properties><x><Type>INT32</Type></x><y><Type>INT32</Type></y>"
        "</Properties></Type><Flags>OWN_CLIENT</Flags></d>"
        "<u2><Type>ID</Type><Flags>CELL_PUBLIC_AND_OWN</Flags></u2>"
        "<hidden1><Type>UINT8</Type><Flags>BASE</Flags></hidden1>"
        "<hidden2><Type>UINT8</Type><Flags>CELL_PRIVATE</Flags></hidden2>"
        "<hidden3><Type>UINT8</Type><Flags>CELL_PUBLIC</Flags></hidden3>";
    auto loaded = load({
        {"/scripts/entities.xml", entity_list("<Ship/>")},
        {"/scripts/entity_defs/Ship.def", definition("", "", properties)},
    });
    ASSERT_TRUE(loaded.specs.ok()) << display(loaded.specs.error());
    const EntitySpec& ship = (*loaded.specs)[0];
    // Sorted by fixed size: u1 and u2 take 1 byte each (ID is an alias of UINT8), d takes 4 + 4 =
    // 8, and s has no fixed size and goes last. Equal sizes keep document order. Properties
    // flagged BASE, CELL_PRIVATE or CELL_PUBLIC appear in none of the three lists.
    EXPECT_EQ(names(ship.client_properties), (std::vector<std::string>{"u1", "u2", "d", "s"}));
    // The cell and base lists split the same client properties by flag, with only BASE_AND_CLIENT
    // going to the base list. They keep document order, so s stays first here although it is last
    // above.
    EXPECT_EQ(names(ship.cell_client_properties), (std::vector<std::string>{"s", "d", "u2"}));
    EXPECT_EQ(names(ship.base_client_properties), (std::vector<std::string>{"u1"}));
}

TEST(EntityDefsLoadTest, MissingFilesAndSectionsFailTheLoad) {
    // load adds the alias file itself, so the first file missing here is entities.xml.
    auto no_list = load({});
    ASSERT_FALSE(no_list.specs.ok());
    EXPECT_EQ(display(no_list.specs.error()), "failed to open file");

    auto no_section = load({{"/scripts/entities.xml", "<root/>"}});
    ASSERT_FALSE(no_section.specs.ok());
    EXPECT_EQ(display(no_section.specs.error()),
              "missing element <ClientServerEntities> in entities.xml");

    // Calls load_entity_defs directly, because load would put an alias file in place.
    auto layer = std::make_shared<RecordingLayer>(std::map<std::string, std::string>{});
    auto no_alias = load_entity_defs(GameVfs(layer));
    ASSERT_FALSE(no_alias.ok());
    // The load stops at the alias file and does not go on to try entities.xml.
    EXPECT_EQ(layer->opened, std::vector<std::string>{"/scripts/entity_defs/alias.xml"});
}

TEST(EntityDefsLoadTest, TheSampleDefinitionsLoad) {
    // The sample's own alias file is used here, since load adds its default only when the path is
    // free.
    auto loaded = load({
        {"/scripts/entity_defs/alias.xml", testing::sample_alias_xml()},
        {"/scripts/entities.xml", testing::sample_entities_xml()},
        {"/scripts/entity_defs/Avatar.def", testing::sample_avatar_def()},
        {"/scripts/entity_defs/interfaces/Sentry.def", testing::sample_sentry_def()},
    });
    ASSERT_TRUE(loaded.specs.ok()) << display(loaded.specs.error());
    const EntitySpec& avatar = (*loaded.specs)[0];
    EXPECT_EQ(avatar.name, "Avatar");
    EXPECT_EQ(names(avatar.cell_methods), std::vector<std::string>{"move"});
}

}  // namespace
}  // namespace hullkit
