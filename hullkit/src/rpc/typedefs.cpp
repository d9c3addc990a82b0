/*
 * Builds DataType trees from XML type declarations and works out their fixed stream sizes.
 * parse_at reads the type name of a node and, for containers, recurses through
 * required_child_type, passing the level down and bringing the depth back up. load_type_aliases
 * runs it over the alias file in document order against the table filled so far, so an alias can
 * refer only to names declared before it. type_fixed_size walks a finished tree and stops at
 * aliases, whose sizes were stored when they were declared.
 */
#include "rpc/typedefs.hpp"

#include <array>
#include <string_view>

#include "data/parser_utils.hpp"
#include "rpc/xml_read.hpp"

namespace hullkit {

namespace {

struct BaseName {
    std::string_view name;
    BaseType type;
};

// Several names share one base type: "FLOAT" and "FLOAT32" both give FLOAT32, and "PYTHON",
// "MAILBOX" and "USER_TYPE" become BLOB. The name as written cannot be recovered from the
// DataType.
constexpr std::array<BaseName, 18> kBaseNames = {{
    {"UINT8", BaseType::UINT8},
    {"UINT16", BaseType::UINT16},
    {"UINT32", BaseType::UINT32},
    {"UINT64", BaseType::UINT64},
    {"INT8", BaseType::INT8},
    {"INT16", BaseType::INT16},
    {"INT32", BaseType::INT32},
    {"INT64", BaseType::INT64},
    {"FLOAT", BaseType::FLOAT32},
    {"FLOAT32", BaseType::FLOAT32},
    {"VECTOR2", BaseType::VECTOR2},
    {"VECTOR3", BaseType::VECTOR3},
    {"STRING", BaseType::STRING},
    {"UNICODE_STRING", BaseType::UNICODE_STRING},
    {"BLOB", BaseType::BLOB},
    {"PYTHON", BaseType::BLOB},
    {"MAILBOX", BaseType::BLOB},
    {"USER_TYPE", BaseType::BLOB},
}};

// Indexed by BaseType.
constexpr std::array<std::uint64_t, 15> kBaseSizes = {
    1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 8, 12, VARIABLE_SIZE, VARIABLE_SIZE, VARIABLE_SIZE};

std::string describe(const pugi::xml_node& node) {
    return "<" + std::string(local_name(node)) + ">";
}

// Declared ahead because parse_at and required_child_type call each other.
Result<DataType, GameDataError> parse_at(const pugi::xml_node& node, const TypeAliases& aliases,
                                         std::uint32_t level, std::uint64_t& nodes);

Result<DataType, GameDataError> required_child_type(const pugi::xml_node& node,
                                                    std::string_view child,
                                                    const TypeAliases& aliases, std::uint32_t level,
                                                    std::uint64_t& nodes) {
    const pugi::xml_node found = first_child_element(node, child);
    if (!found) {
        return fail(rpc_error("missing element <" + std::string(child) + "> in type declaration " +
                              describe(node)));
    }
    // The child sits one level deeper: in an ARRAY of ARRAY of UINT8 the levels are 1, 2 and 3.
    return parse_at(found, aliases, level + 1, nodes);
}

Result<std::uint64_t, GameDataError> size_of(const pugi::xml_node& node) {
    const auto text = element_text(node);
    if (!text) return fail(rpc_error("missing number text in " + describe(node)));
    const std::string_view trimmed = trim_white_space(*text);
    const auto value = parse_unsigned_decimal(trimmed);
    // Unlike an unreadable header size of a method, an unreadable count is an error, since it
    // would decide the size of the type.
    if (!value) {
        return fail(rpc_error("invalid unsigned number '" + std::string(trimmed) + "' in " +
                              describe(node)));
    }
    return *value;
}

// Each level of declarations counts; past the cap the file is refused. `nodes` counts the types
// made.
Result<DataType, GameDataError> parse_at(const pugi::xml_node& node, const TypeAliases& aliases,
                                         std::uint32_t level, std::uint64_t& nodes) {
    // Counted before the cap is checked, so a refused declaration is included. Level 64 still
    // passes, level 65 fails.
    ++nodes;
    if (level > kMaxTypeNesting) {
        return fail(rpc_error("type declarations nested deeper than " +
                              std::to_string(kMaxTypeNesting) + " levels"));
    }
    const auto text = first_child_text(node);
    if (!text) return fail(rpc_error("missing type name in " + describe(node)));
    const std::string_view name = trim_white_space(*text);

    // Base names are tried first, then the container names, then the aliases. An alias named
    // "UINT8" or "ARRAY" is therefore stored but not reached by this look-up.
    if (const auto base = base_type_named(name)) return DataType{*base, 1};

    if (name == "ARRAY") {
        auto element = required_child_type(node, "of", aliases, level, nodes);
        if (!element) return fail(std::move(element).error());
        // Without a size element the count stays empty, and type_fixed_size then answers
        // VARIABLE_SIZE. A size element that is present has to hold a number.
        std::optional<std::uint64_t> count;
        if (const pugi::xml_node size = first_child_element(node, "size")) {
            auto parsed = parse_size_text(size);
            if (!parsed) return fail(std::move(parsed).error());
            count = *parsed;
        }
        // Depth grows from the innermost type outwards: UINT8 has 1, an ARRAY of it 2, an ARRAY of
        // that 3.
        const std::uint32_t depth = element->depth + 1;
        return DataType{ArrayType{count, Owned<DataType>(std::move(*element))}, depth};
    }
    if (name == "TUPLE") {
        auto element = required_child_type(node, "of", aliases, level, nodes);
        if (!element) return fail(std::move(element).error());
        // A tuple has no form without a count, so its size element is required.
        const pugi::xml_node size = first_child_element(node, "size");
        if (!size)
            return fail(rpc_error("missing element <size> in type declaration " + describe(node)));
        auto count = size_of(size);
        if (!count) return fail(std::move(count).error());
        const std::uint32_t depth = element->depth + 1;
        return DataType{TupleType{Owned<DataType>(std::move(*element)), *count}, depth};
    }
    if (name == "FIXED_DICT") {
        FixedDictType dict;
        // The presence of the element decides; its content is not read.
        dict.allow_none = static_cast<bool>(first_child_element(node, "AllowNone"));
        // The deepest field decides: fields of depth 1 and 3 give the dictionary depth 4, and one
        // without fields stays at 1.
        std::uint32_t depth = 1;
        if (const pugi::xml_node properties = first_child_element(node, "Properties")) {
            for (pugi::xml_node field = properties.first_child(); field;
                 field = field.next_sibling()) {
                if (field.type() != pugi::node_element) continue;
                auto type = required_child_type(field, "Type", aliases, level, nodes);
                if (!type) return fail(std::move(type).error());
                depth = std::max(depth, type->depth + 1);
                dict.fields.push_back({std::string(local_name(field)), std::move(*type)});
            }
        }
        return DataType{std::move(dict), depth};
    }
    const auto alias = aliases.find(std::string(name));
    if (alias == aliases.end()) return fail(rpc_error("Unrecognized type " + std::string(name)));
    // The alias brings its own levels along.
    const DataType& aliased = *alias->second.type;
    // The alias itself takes the current level and its type fills the levels below. At level 1 an
    // aliased depth of 63 ends at 64 and passes; a depth of 64 would end at 65 and is refused.
    if (level + aliased.depth > kMaxTypeNesting) {
        return fail(rpc_error("type declarations nested deeper than " +
                              std::to_string(kMaxTypeNesting) + " levels"));
    }
    return DataType{AliasType{std::string(name), alias->second.type, alias->second.fixed_size},
                    aliased.depth + 1};
}

}  // namespace

std::optional<BaseType> base_type_named(std::string_view name) {
    for (const auto& base : kBaseNames) {
        if (base.name == name) return base.type;
    }
    return std::nullopt;
}

std::uint64_t base_type_size(BaseType type) {
    // A value outside the table makes at() throw std::out_of_range instead of reading past the
    // end.
    return kBaseSizes.at(static_cast<std::size_t>(type));
}

Result<DataType, GameDataError> parse_type_decl(const pugi::xml_node& node,
                                                const TypeAliases& aliases) {
    std::uint64_t nodes = 0;
    return parse_at(node, aliases, 1, nodes);
}

Result<std::uint64_t, GameDataError> parse_size_text(const pugi::xml_node& node) {
    return size_of(node);
}

Result<TypeAliases, GameDataError> load_type_aliases(std::span<const std::uint8_t> bytes,
                                                     std::uint64_t* nodes_made) {
    pugi::xml_document document;
    if (auto parsed = parse_xml(document, bytes, "alias.xml"); !parsed) return fail(parsed.error());
    TypeAliases aliases;
    std::uint64_t nodes = 0;
    const pugi::xml_node root = document.first_child();
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        auto type = parse_at(child, aliases, 1, nodes);
        // Stored before the failure check, so the caller gets the count even when this declaration
        // is refused.
        if (nodes_made != nullptr) *nodes_made = nodes;
        if (!type) return fail(std::move(type).error());
        // The size walk stops at every alias used inside: it costs this declaration's nodes.
        const std::uint64_t size = type_fixed_size(*type);
        // The size is taken before this point because the type is moved from here. Replacing a
        // name leaves earlier aliases unchanged: they still hold the old type through their shared
        // pointer.
        aliases.insert_or_assign(
            std::string(local_name(child)),
            TypeAlias{std::make_shared<const DataType>(std::move(*type)), size});
    }
    return aliases;
}

// An ARRAY of VECTOR3 with count 4 gives 12 × 4 = 48, and without a count 65535. Fixed results are
// not capped here: UINT64 with count 10000 gives 80000, which method_stream_size later holds to
// 65535.
std::uint64_t type_fixed_size(const DataType& type) {
    struct Size {
        std::uint64_t operator()(BaseType base) const { return base_type_size(base); }
        std::uint64_t operator()(const ArrayType& array) const {
            if (!array.count) return VARIABLE_SIZE;
            return times(type_fixed_size(*array.element), *array.count);
        }
        std::uint64_t operator()(const TupleType& tuple) const {
            return times(type_fixed_size(*tuple.element), tuple.count);
        }
        std::uint64_t operator()(const FixedDictType& dict) const {
            if (dict.allow_none) return VARIABLE_SIZE;
            std::uint64_t total = 0;
            for (const auto& field : dict.fields) {
                const std::uint64_t size = type_fixed_size(field.type);
                // Once variable, the total stays variable. UINT8, STRING, UINT16 gives 1, then
                // 65535, then still 65535; plain addition would go past the marker and hide it.
                if (total == VARIABLE_SIZE || size == VARIABLE_SIZE) {
                    total = VARIABLE_SIZE;
                } else {
                    total += size;
                }
            }
            return total;
        }
        std::uint64_t operator()(const AliasType& alias) const { return alias.fixed_size; }

        // A 64-bit product, wrapping as unsigned arithmetic does: the sizes set no limit.
        static std::uint64_t times(std::uint64_t element, std::uint64_t count) {
            // The marker is not multiplied: two STRING elements stay at 65535 rather than becoming
            // 131070.
            return element == VARIABLE_SIZE ? VARIABLE_SIZE : element * count;
        }
    };
    return std::visit(Size{}, type.value);
}

}  // namespace hullkit
