// Entity definition files: the remote methods (base, cell, client) and the properties with
// their visibility flags of one entity or interface, and the stream-size order of client
// methods. Loading the whole list of entities, with their interfaces merged, is
// `load_entity_defs` of game_params/provider.
#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/errors.hpp"
#include "error/result.hpp"
#include "rpc/typedefs.hpp"

namespace hullkit {

enum class PropertyFlag : std::uint8_t {
    ALL_CLIENTS,
    CELL_PUBLIC_AND_OWN,
    OWN_CLIENT,
    BASE_AND_CLIENT,
    BASE,
    CELL_PRIVATE,
    CELL_PUBLIC,
};

std::optional<PropertyFlag> property_flag_named(std::string_view text);

struct EntityMethod {
    std::string name;
    std::vector<DataType> args;
    std::uint64_t variable_length_header_size = 1;
};

struct EntityProperty {
    std::string name;
    DataType type;
    PropertyFlag flag = PropertyFlag::ALL_CLIENTS;
};

struct DefFile {
    std::vector<EntityMethod> base_methods;
    std::vector<EntityMethod> cell_methods;
    std::vector<EntityMethod> client_methods;  // by method_stream_size
    std::vector<EntityProperty> properties;
    std::vector<std::string> implements;  // as written, not trimmed
};

struct EntitySpec {
    std::string name;
    std::vector<EntityMethod> base_methods;
    std::vector<EntityMethod> cell_methods;
    std::vector<EntityMethod> client_methods;
    std::vector<EntityProperty> client_properties;
    std::vector<EntityProperty> cell_client_properties;
    std::vector<EntityProperty> base_client_properties;
};

// The header size plus the arguments' fixed sizes, the sum held to 65535.
std::uint64_t method_stream_size(const EntityMethod& method);
// Stable, ascending by method_stream_size.
void sort_by_stream_size(std::vector<EntityMethod>& methods);

Result<std::vector<EntityMethod>, GameDataError> parse_method_list(const pugi::xml_node& section,
                                                                   const TypeAliases& aliases);
// `what` names the file in failure texts.
Result<DefFile, GameDataError> parse_def(std::span<const std::uint8_t> bytes,
                                         const TypeAliases& aliases,
                                         std::string_view what = "definition");

}  // namespace hullkit
