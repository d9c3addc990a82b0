/*
 * Reads game files through the virtual file system and builds one provider from two independent
 * halves. The parameter bytes are reversed, inflated and unpickled into a value tree, which is
 * walked into Param records and then dropped; the entity half reads the type aliases, then the
 * entity list, then each definition with its interfaces. load_game_params runs both and fills the
 * look-up maps only after both succeed, so a failure hands out no half-filled provider. After that
 * only the translation catalogue changes, under its own lock.
 */
#include "game_params/provider.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "diag/diag_log.hpp"
#include "game_params/pickle_reader.hpp"
#include "rpc/xml_read.hpp"

namespace hullkit {

namespace {

constexpr std::string_view kProviderModule = "game_params::provider";

// The cause sits behind a shared pointer to const, so copies of the error share one source instead
// of duplicating it.
GameDataError message_with_source(std::string message, ErrorValue source) {
    return {GameDataError::Message{std::move(message),
                                   std::make_shared<const ErrorValue>(std::move(source))}};
}

}  // namespace

// Eight bytes at a time from both ends: the byte-wise reverse is not vectorised and costs a few
// instructions a byte of a file of many megabytes.
void reverse_file_bytes(std::vector<std::uint8_t>& bytes) {
    std::uint8_t* low = bytes.data();
    std::uint8_t* high = low + bytes.size();
    // Sixteen bytes are the least that keep the two 8-byte windows apart. With 20 bytes, one round
    // exchanges bytes 0-7 with 12-19 and leaves the middle four to the plain reverse below.
    while (high - low >= 16) {
        std::uint64_t front;
        std::uint64_t back;
        // memcpy because neither end need be aligned for a 64-bit access. Both words are loaded
        // before either is stored.
        std::memcpy(&front, low, 8);
        std::memcpy(&back, high - 8, 8);
        // Exchanging the words moves them to the right ends; the byte swap turns round the order
        // inside each. Both are needed for a full reversal.
        front = __builtin_bswap64(front);
        back = __builtin_bswap64(back);
        std::memcpy(low, &back, 8);
        std::memcpy(high - 8, &front, 8);
        low += 8;
        high -= 8;
    }
    // Fewer than 16 bytes are left here, possibly none: an empty vector skips the loop and gives
    // an empty range.
    std::reverse(low, high);
}

// --- Look-ups and translations ----------------------------------------------------------------

std::shared_ptr<const Param> GameParamsProvider::param_by_id(std::uint64_t id) const {
    const auto found = params_by_id.find(id);
    return found == params_by_id.end() ? nullptr : found->second;
}

std::shared_ptr<const Param> GameParamsProvider::param_by_index(std::string_view index) const {
    // The map is keyed by std::string, so the view is copied into a temporary key for the look-up.
    const auto found = params_by_index.find(std::string(index));
    return found == params_by_index.end() ? nullptr : found->second;
}

std::shared_ptr<const Param> GameParamsProvider::param_by_name(std::string_view name) const {
    const auto found = params_by_name.find(std::string(name));
    return found == params_by_name.end() ? nullptr : found->second;
}

void GameParamsProvider::set_translations(MoCatalogue catalogue) {
    // Exclusive, so no look-up is reading the old catalogue while it is replaced.
    std::unique_lock lock(translations_lock_);
    translations_ = std::move(catalogue);
}

std::optional<std::string> GameParamsProvider::lookup_translation(
    std::string_view message_id) const {
    // Held until the return value is built: the answer is only a view, and the string copied from
    // it must be complete before a writer can swap the catalogue.
    std::shared_lock lock(translations_lock_);
    if (!translations_) return std::nullopt;
    const std::string_view answer = translations_->gettext(message_id);
    // An answer equal to the id counts as no translation, so callers can choose their own
    // fallback.
    if (answer == message_id) return std::nullopt;
    return std::string(answer);
}

// --- Decoding and the parameter walk ----------------------------------------------------------

Result<PickleTree, GameDataError> decode_game_params(std::vector<std::uint8_t> bytes) {
    reverse_file_bytes(bytes);
    auto tree = read_zlib_pickle(bytes);
    if (!tree) return fail(GameDataError{GameDataError::Pickle{std::move(tree).error()}});
    return std::move(*tree);
}

Result<std::vector<Param>, GameDataError> read_game_params(const PickleTree& tree) {
    const PickleValue root = tree.root();
    std::optional<PickleDict> params;
    if (const auto dict = as_dict(root)) {
        params = dict;
        // When this entry exists it takes the root's place as the parameter dictionary. If it has
        // no dictionary view the read fails; it does not fall back to the root.
        if (const PickleValue* inner = dict->find("")) {
            params = as_dict(*inner);
            if (!params) return fail(rpc_error("game params is not a dict"));
        }
    } else if (root.kind() == PickleKind::List || root.kind() == PickleKind::Tuple) {
        // List and tuple are treated alike; the flag only picks the wording of the failures.
        const bool list = root.kind() == PickleKind::List;
        const auto items = root.elements();
        if (items.empty()) {
            return fail(rpc_error(list ? "GameParams list is empty" : "GameParams tuple is empty"));
        }
        // Only the first element is read, and any further ones are ignored. as_dict also accepts
        // an object with dict state here, not just a plain dict.
        params = as_dict(items[0]);
        if (!params) {
            return fail(rpc_error(list ? "First element of GameParams list is not a dictionary"
                                       : "First element of GameParams tuple is not a dictionary"));
        }
    } else {
        return fail(rpc_error("Root game params is not a dict, list, or tuple"));
    }

    std::vector<Param> out;
    for (const auto& entry : params->entries()) {
        // Each entry is parsed with the whole dictionary at hand. The entries come in ascending
        // key order, which therefore becomes the order of the result.
        auto param = parse_param(entry.value, *params);
        // A failure costs its one parameter; its text goes nowhere.
        if (param && *param) out.push_back(std::move(**param));
    }
    return out;
}

Result<std::vector<Param>, GameDataError> parse_game_params(std::vector<std::uint8_t> bytes) {
    auto tree = decode_game_params(std::move(bytes));
    if (!tree) return fail(std::move(tree).error());
    // The tree is freed on return, so the parameters handed back must own their data and keep no
    // PickleValue handle.
    return read_game_params(*tree);
}

// --- Files and entity definitions -------------------------------------------------------------

Result<std::vector<std::uint8_t>, GameDataError> read_vfs_file(const GameVfs& root,
                                                               std::string_view path) {
    // The check comes first so that the message string is not built when diagnostics are off.
    if (diag_enabled())
        diag(DiagLevel::Debug, kProviderModule, "requesting file: " + std::string(path));
    auto file = root.join(path);
    if (!file) {
        return fail(message_with_source(
            "failed to join path", ErrorValue{GameDataError{GameDataError::Vfs{file.error()}}}));
    }
    auto stream = file->open_file();
    if (!stream) {
        return fail(message_with_source(
            "failed to open file", ErrorValue{GameDataError{GameDataError::Vfs{stream.error()}}}));
    }
    // The stream holds the whole file in memory: reading it cannot fail.
    return std::move(*stream).take_bytes();
}

namespace {

// The definition of an entity or interface, named in the failure texts by its path.
Result<DefFile, GameDataError> read_def(const GameVfs& root, const std::string& path,
                                        const TypeAliases& aliases) {
    auto bytes = read_vfs_file(root, path);
    if (!bytes) return fail(std::move(bytes).error());
    return parse_def(*bytes, aliases, path);
}

void append_all(std::vector<EntityMethod>& to, const std::vector<EntityMethod>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Collects members in the order the definitions are added. Nothing is removed as a duplicate, so a
// definition added twice contributes its members twice.
struct Accumulated {
    std::vector<EntityMethod> base_methods;
    std::vector<EntityMethod> cell_methods;
    std::vector<EntityMethod> client_methods;
    std::vector<EntityProperty> properties;

    void add(const DefFile& def) {
        append_all(base_methods, def.base_methods);
        append_all(cell_methods, def.cell_methods);
        append_all(client_methods, def.client_methods);
        properties.insert(properties.end(), def.properties.begin(), def.properties.end());
    }
};

// BASE_AND_CLIENT is left out on purpose: load_entity tests it separately and files those
// properties in their own list.
bool reaches_cell_clients(PropertyFlag flag) {
    return flag == PropertyFlag::ALL_CLIENTS || flag == PropertyFlag::CELL_PUBLIC_AND_OWN ||
           flag == PropertyFlag::OWN_CLIENT;
}

// Merges depth first, each interface after the ones it implements and the entity itself last. If E
// implements A and B, and A implements C, the members come in the order C, A, B, E. That order
// survives in the unsorted lists and breaks ties in the sorted property list, so changing it
// changes members' positions.
Result<EntitySpec, GameDataError> load_entity(const GameVfs& root, const std::string& name,
                                              const TypeAliases& aliases) {
    auto def = read_def(root, "scripts/entity_defs/" + name + ".def", aliases);
    if (!def) return fail(std::move(def).error());
    Accumulated merged;
    for (const auto& interface_name : def->implements) {
        // The entity's own list is taken as written; an interface's list is trimmed.
        auto outer =
            read_def(root, "scripts/entity_defs/interfaces/" + interface_name + ".def", aliases);
        if (!outer) return fail(std::move(outer).error());
        // All nested interfaces are read before any is merged, so an unreadable one is reported
        // ahead of the nesting check below.
        std::vector<DefFile> inner;
        for (const auto& inner_name : outer->implements) {
            auto read = read_def(root,
                                 "scripts/entity_defs/interfaces/" +
                                     std::string(trim_white_space(inner_name)) + ".def",
                                 aliases);
            if (!read) return fail(std::move(read).error());
            inner.push_back(std::move(*read));
        }
        // Interfaces nest one level only.
        for (const auto& nested : inner) {
            if (!nested.implements.empty())
                return fail(rpc_error("assertion failed: b.implements.is_empty()"));
            merged.add(nested);
        }
        merged.add(*outer);
    }
    merged.add(*def);

    EntitySpec spec;
    spec.name = name;
    spec.base_methods = std::move(merged.base_methods);
    spec.cell_methods = std::move(merged.cell_methods);
    spec.client_methods = std::move(merged.client_methods);
    // Only client methods are reordered; base and cell methods keep the merge order.
    sort_by_stream_size(spec.client_methods);
    for (const auto& property : merged.properties) {
        // A property has one flag, so it lands in at most one of the cell and base lists, and in
        // client_properties exactly when it lands in either. Other flags are dropped from the
        // spec.
        if (reaches_cell_clients(property.flag)) spec.cell_client_properties.push_back(property);
        if (property.flag == PropertyFlag::BASE_AND_CLIENT)
            spec.base_client_properties.push_back(property);
        if (reaches_cell_clients(property.flag) || property.flag == PropertyFlag::BASE_AND_CLIENT)
            spec.client_properties.push_back(property);
    }
    // The sort must be stable: properties of equal size keep their merge order. Sizes 4, 1, 4, 2
    // become 1, 2, 4, 4 with the first 4 still ahead of the second.
    std::stable_sort(spec.client_properties.begin(), spec.client_properties.end(),
                     [](const auto& a, const auto& b) {
                         return type_fixed_size(a.type) < type_fixed_size(b.type);
                     });
    return spec;
}

}  // namespace

Result<std::vector<EntitySpec>, GameDataError> load_entity_defs(const GameVfs& root) {
    // Aliases come first because every definition is parsed against them.
    auto alias_bytes = read_vfs_file(root, "scripts/entity_defs/alias.xml");
    if (!alias_bytes) return fail(std::move(alias_bytes).error());
    auto aliases = load_type_aliases(*alias_bytes);
    if (!aliases) return fail(std::move(aliases).error());

    auto list_bytes = read_vfs_file(root, "scripts/entities.xml");
    if (!list_bytes) return fail(std::move(list_bytes).error());
    pugi::xml_document list;
    if (auto parsed = parse_xml(list, *list_bytes, "entities.xml"); !parsed)
        return fail(parsed.error());
    const pugi::xml_node list_root = first_child_element(list, "root");
    if (!list_root) return fail(rpc_error("missing element <root> in entities.xml"));
    const pugi::xml_node entities = first_child_element(list_root, "ClientServerEntities");
    if (!entities) return fail(rpc_error("missing element <ClientServerEntities> in entities.xml"));

    std::vector<EntitySpec> specs;
    for (pugi::xml_node node = entities.first_child(); node; node = node.next_sibling()) {
        // Text and other non-element nodes name no entity.
        if (node.type() != pugi::node_element) continue;
        // The element's name doubles as the definition's file name. One entity that fails to load
        // fails the whole list.
        auto spec = load_entity(root, std::string(local_name(node)), *aliases);
        if (!spec) return fail(std::move(spec).error());
        specs.push_back(std::move(*spec));
    }
    return specs;
}

// --- The whole load ---------------------------------------------------------------------------

Result<std::shared_ptr<GameParamsProvider>, GameDataError> load_game_params(const GameVfs& root) {
    if (diag_enabled()) diag(DiagLevel::Debug, kProviderModule, "deserializing gameparams");
    // Opened directly rather than through read_vfs_file, so a failure here is the bare file system
    // error without a message around it.
    auto file = root.join(kGameParamsPath);
    if (!file) return fail(GameDataError{GameDataError::Vfs{file.error()}});
    auto stream = file->open_file();
    if (!stream) return fail(GameDataError{GameDataError::Vfs{stream.error()}});

    auto params = parse_game_params(std::move(*stream).take_bytes());
    if (!params) return fail(std::move(params).error());
    auto specs = load_entity_defs(root);
    if (!specs) return fail(std::move(specs).error());

    auto provider = std::make_shared<GameParamsProvider>();
    provider->name_ids.reserve(params->size());
    // Must run before the loop that moves the parameters out, since it still reads their id and
    // index. An index of "ABC" gives "IDS_ABC".
    for (const auto& param : *params)
        provider->name_ids.insert_or_assign(param.id, "IDS_" + param.index);
    provider->params.reserve(params->size());
    for (auto& param : *params)
        provider->params.push_back(std::make_shared<const Param>(std::move(param)));
    // The maps share the objects held in params. A parameter whose key is overwritten by a later
    // one stays in the vector and may still be found through its other keys.
    for (const auto& param : provider->params) {
        provider->params_by_id.insert_or_assign(param->id, param);
        provider->params_by_index.insert_or_assign(param->index, param);
        provider->params_by_name.insert_or_assign(param->name, param);
    }
    provider->entity_specs = std::make_shared<const std::vector<EntitySpec>>(std::move(*specs));
    return provider;
}

}  // namespace hullkit
