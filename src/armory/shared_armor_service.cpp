#include "armory/shared_armor_service.hpp"

#include <memory>

#include "armory/armor_cache.hpp"
#include "armory/ship_list.hpp"

namespace tidebell {

ArmorLoaders game_armor_loaders() {
    return {load_ship_list, load_ship_armor};
}

ArmorService& shared_armor_service() {
    // Never destroyed: the thread may still hold the state while the process ends.
    static ArmorService* const service = spawn_armor_service(game_armor_loaders()).release();
    return *service;
}

}  // namespace tidebell
