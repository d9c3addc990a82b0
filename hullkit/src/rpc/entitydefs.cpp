/*
 * Turns the XML text of one entity definition into a DefFile. parse_def parses the bytes, finds
 * the root element, and hands the method sections to parse_method_list and the properties to
 * parse_property; both use parse_type_decl for types, so the aliases have to be loaded beforehand.
 * The first failure ends the parse and is returned as an error, with no partial result. Client
 * methods are sorted by stream size at the end, while base and cell methods keep their document
 * order.
 */
#include "rpc/entitydefs.hpp"

#include <algorithm>
#include <array>

#include "data/parser_utils.hpp"
#include "rpc/xml_read.hpp"

namespace hullkit {

namespace {

// Position i holds the text of the PropertyFlag with value i, because property_flag_named casts
// the index to the enum: "OWN_CLIENT" at index 2 becomes PropertyFlag::OWN_CLIENT. Reordering this
// list or the enum alone would map texts to the wrong flags.
constexpr std::array<std::string_view, 7> kFlagTexts = {
    "ALL_CLIENTS", "CELL_PUBLIC_AND_OWN", "OWN_CLIENT", "BASE_AND_CLIENT",
    "BASE",        "CELL_PRIVATE",        "CELL_PUBLIC"};

std::string describe(const pugi::xml_node& node) {
    return "<" + std::string(local_name(node)) + ">";
}

// "VariableLengthHeaderSize": its first-child text is required; an unreadable number is 1.
Result<std::uint64_t, GameDataError> header_size(const pugi::xml_node& method) {
    const pugi::xml_node element = first_child_element(method, "VariableLengthHeaderSize");
    // Absence is no error: the method gets a header size of 1, the same as the default in
    // EntityMethod.
    if (!element) return std::uint64_t{1};
    const auto text = first_child_text(element);
    if (!text) {
        return fail(
            rpc_error("missing text of <VariableLengthHeaderSize> in method " + describe(method)));
    }
    return parse_unsigned_decimal(trim_white_space(*text)).value_or(1);
}

Result<EntityProperty, GameDataError> parse_property(const pugi::xml_node& node,
                                                     const TypeAliases& aliases) {
    const pugi::xml_node type_node = first_child_element(node, "Type");
    if (!type_node) return fail(rpc_error("missing element <Type> in property " + describe(node)));
    auto type = parse_type_decl(type_node, aliases);
    if (!type) return fail(std::move(type).error());
    const pugi::xml_node flags = first_child_element(node, "Flags");
    if (!flags) return fail(rpc_error("missing element <Flags> in property " + describe(node)));
    const auto text = element_text(flags);
    if (!text) return fail(rpc_error("missing text of <Flags> in property " + describe(node)));
    // The flag texts are matched exactly, so white space around the text has to go first. The view
    // points into the XML document, hence the copy in the failure text.
    const std::string_view trimmed = trim_white_space(*text);
    const auto flag = property_flag_named(trimmed);
    if (!flag) return fail(rpc_error("Unrecognized flag " + std::string(trimmed) + "!"));
    return EntityProperty{std::string(local_name(node)), std::move(*type), *flag};
}

}  // namespace

std::optional<PropertyFlag> property_flag_named(std::string_view text) {
    for (std::size_t i = 0; i < kFlagTexts.size(); ++i) {
        if (kFlagTexts[i] == text) return static_cast<PropertyFlag>(i);
    }
    return std::nullopt;
}

// The cap applies to the arguments before the header is added, so methods with variable-size
// arguments still differ by their header size. UINT32 and STRING give 4 + 65535, held to 65535;
// with a header of 1 the result is 65536, with 2 it is 65537.
std::uint64_t method_stream_size(const EntityMethod& method) {
    std::uint64_t sum = 0;
    for (const auto& arg : method.args) {
        sum += type_fixed_size(arg);
        if (sum >= VARIABLE_SIZE) {
            sum = VARIABLE_SIZE;
            break;
        }
    }
    return method.variable_length_header_size + sum;
}

// Methods of equal size keep their document order; an unstable sort could swap them and change
// their positions in the list.
void sort_by_stream_size(std::vector<EntityMethod>& methods) {
    std::stable_sort(methods.begin(), methods.end(), [](const auto& a, const auto& b) {
        return method_stream_size(a) < method_stream_size(b);
    });
}

Result<std::vector<EntityMethod>, GameDataError> parse_method_list(const pugi::xml_node& section,
                                                                   const TypeAliases& aliases) {
    std::vector<EntityMethod> methods;
    for (pugi::xml_node node = section.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        EntityMethod method;
        method.name = std::string(local_name(node));
        // Arguments come in two forms: direct "Arg" children, and the child elements of "Args",
        // whose own names are not read. Both append to one list in document order. Other child
        // elements are passed over here.
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            if (local_name(child) == "Arg") {
                auto type = parse_type_decl(child, aliases);
                if (!type) return fail(std::move(type).error());
                method.args.push_back(std::move(*type));
            } else if (local_name(child) == "Args") {
                for (pugi::xml_node arg = child.first_child(); arg; arg = arg.next_sibling()) {
                    if (arg.type() != pugi::node_element) continue;
                    auto type = parse_type_decl(arg, aliases);
                    if (!type) return fail(std::move(type).error());
                    method.args.push_back(std::move(*type));
                }
            }
        }
        auto size = header_size(node);
        if (!size) return fail(std::move(size).error());
        method.variable_length_header_size = *size;
        methods.push_back(std::move(method));
    }
    return methods;
}

Result<DefFile, GameDataError> parse_def(std::span<const std::uint8_t> bytes,
                                         const TypeAliases& aliases, std::string_view what) {
    pugi::xml_document document;
    if (auto parsed = parse_xml(document, bytes, what); !parsed) return fail(parsed.error());
    const pugi::xml_node root = first_child_element(document, "root");
    if (!root) return fail(rpc_error("missing element <root> in " + std::string(what)));

    DefFile def;
    struct Section {
        std::string_view name;
        std::vector<EntityMethod>* methods;
    };
    // The pointers into def let one loop fill the three lists. An absent section leaves its list
    // empty, and a section that occurs twice is read from its first occurrence.
    for (const Section& section :
         {Section{"BaseMethods", &def.base_methods}, Section{"CellMethods", &def.cell_methods},
          Section{"ClientMethods", &def.client_methods}}) {
        const pugi::xml_node node = first_child_element(root, section.name);
        if (!node) continue;
        auto methods = parse_method_list(node, aliases);
        if (!methods) return fail(std::move(methods).error());
        *section.methods = std::move(*methods);
    }
    if (const pugi::xml_node properties = first_child_element(root, "Properties")) {
        for (pugi::xml_node node = properties.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) continue;
            auto property = parse_property(node, aliases);
            if (!property) return fail(std::move(property).error());
            def.properties.push_back(std::move(*property));
        }
    }
    if (const pugi::xml_node implements = first_child_element(root, "Implements")) {
        for (pugi::xml_node node = implements.first_child(); node; node = node.next_sibling()) {
            if (node.type() != pugi::node_element) continue;
            const auto name = element_text(node);
            if (!name)
                return fail(
                    rpc_error("missing interface name in <Implements> of " + std::string(what)));
            // Copied into a string, because the view points into the XML document, which is
            // destroyed when this function returns.
            def.implements.emplace_back(*name);
        }
    }
    sort_by_stream_size(def.client_methods);
    return def;
}

}  // namespace hullkit
