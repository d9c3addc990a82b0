// Loading the parameter database of a game build ("content/GameParams.data": a zlib stream
// stored backwards, holding one pickle) into the `GameParamsProvider`: the parameters with
// look-ups by id, index and name, the entity definitions, and the translation catalogue the
// caller installs afterwards. Also the reading of game files by path and the entity loader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "error/errors.hpp"
#include "error/result.hpp"
#include "game_data/game_vfs.hpp"
#include "game_params/mo_catalogue.hpp"
#include "game_params/param.hpp"
#include "game_params/pickle_value.hpp"
#include "rpc/entitydefs.hpp"

namespace hullkit {

inline constexpr const char* kGameParamsPath = "content/GameParams.data";

// Immutable after the load but for the translations, which sit behind a reader-writer lock
// (look-ups share it, `set_translations` takes it alone to swap the catalogue). The provider
// is shared by reference between threads; it holds no node of the value tree.
class GameParamsProvider {
  public:
    GameParamsProvider() = default;
    GameParamsProvider(const GameParamsProvider&) = delete;
    GameParamsProvider& operator=(const GameParamsProvider&) = delete;

    // In the parameter dictionary's key order.
    std::vector<std::shared_ptr<const Param>> params;
    // One entry per key: of parameters sharing one, the later in `params`.
    std::unordered_map<std::uint64_t, std::shared_ptr<const Param>> params_by_id;
    std::unordered_map<std::string, std::shared_ptr<const Param>> params_by_index;
    std::unordered_map<std::string, std::shared_ptr<const Param>> params_by_name;
    // "IDS_" + index, by id.
    std::unordered_map<std::uint64_t, std::string> name_ids;
    std::shared_ptr<const std::vector<EntitySpec>> entity_specs;

    std::shared_ptr<const Param> param_by_id(std::uint64_t id) const;
    std::shared_ptr<const Param> param_by_index(std::string_view index) const;
    std::shared_ptr<const Param> param_by_name(std::string_view name) const;

    // Replaces any earlier catalogue.
    void set_translations(MoCatalogue catalogue);
    // The translation of the message id; nothing without a catalogue, for an id the catalogue
    // lacks, and for a translation equal to the id.
    std::optional<std::string> lookup_translation(std::string_view message_id) const;

  private:
    mutable std::shared_mutex translations_lock_;
    std::optional<MoCatalogue> translations_;
};

// The whole load: the file, the parameters, the entity definitions.
Result<std::shared_ptr<GameParamsProvider>, GameDataError> load_game_params(const GameVfs& root);

// The file's bytes turned round in place: the parameter file is stored back to front.
void reverse_file_bytes(std::vector<std::uint8_t>& bytes);

// Reverses the bytes in place and inflates them straight into the pickle reader.
Result<PickleTree, GameDataError> decode_game_params(std::vector<std::uint8_t> bytes);

// Decodes, finds the parameter dictionary by the root's shape and reads every entry; entries
// that are no parameter, or fail, are left out.
Result<std::vector<Param>, GameDataError> parse_game_params(std::vector<std::uint8_t> bytes);
// The same from a decoded tree.
Result<std::vector<Param>, GameDataError> read_game_params(const PickleTree& tree);

// A game file by its path below the root ("scripts/entities.xml"), read whole.
Result<std::vector<std::uint8_t>, GameDataError> read_vfs_file(const GameVfs& root,
                                                               std::string_view path);

// The entities of "scripts/entities.xml" with their interfaces merged, in file order.
Result<std::vector<EntitySpec>, GameDataError> load_entity_defs(const GameVfs& root);

}  // namespace hullkit
