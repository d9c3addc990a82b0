// The Armory's armour service: the records passed between the "armor-service" thread and the
// window, the "armor_cache" folder both of them use, the shared state with its transitions, and
// the handle through which the window asks the thread for the ship list and a ship's armour.
//
// Sections: records · shared state · request channel · handle · service thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "armory/render/ship_armor.hpp"
#include "core/failure.hpp"

namespace tidebell {

// The game data the service thread opens once and keeps (game_assets.hpp).
struct GameAssetsSlot;

// --- Records ----------------------------------------------------------------------------------

// One entry of the ship list.
struct ShipMeta {
    std::string index;       // game parameter index, e.g. "PJSB018"; the key armour is cached by
    std::string name;        // display name
    std::string nation;      // display text of the nation
    std::string ship_class;  // "CV", "BB", "Cruiser", "DD", "SS" or "Ship"
    std::uint32_t tier = 0;  // 1 to 11

    bool operator==(const ShipMeta&) const = default;
};

// One ship's armour (Tri, Vec3f, ShipArmor): armory/render/ship_armor.hpp.

// The state the service thread and the window share, behind one mutex. The lock is held only to
// read or write these fields: never during file access, game data reading or extraction.
//
// Failures are remembered: a ship whose extraction failed is not asked for again, and a failed
// ship list is not sent again, until the user clears the failure ("Try again"). Without this the
// window, which asks on every frame, would extract a failing ship back to back for ever.
struct ArmorState {
    std::vector<ShipMeta> ships;
    std::optional<std::string> pending_index;
    std::optional<std::string> error_text;
    std::map<std::string, std::shared_ptr<const ShipArmor>> meshes;
    bool reading_game_data = false;
    bool ships_loaded = false;
    // Ship index to the text of its failed extraction.
    std::map<std::string, std::string> failed_ships;
    // The text of the failed ship list.
    std::optional<std::string> ship_list_failure;
    // A ListShips is queued or being served: no second one is sent meanwhile.
    bool ship_list_requested = false;
};

// "armor_cache" in the settings folder, created with its parents on the way; a failure to
// create it is ignored, so callers meet it when they read or write there.
std::filesystem::path armor_cache_dir();

// --- Shared state -----------------------------------------------------------------------------

// The state with its mutex, shared by reference count between the handle and the thread.
struct SharedArmorState {
    std::mutex mutex;
    ArmorState state;
};

// The transitions the service thread makes; each takes the lock briefly.
// Opening the game data starts (`reading` true; the error text is cleared) or ends.
void set_reading_game_data(SharedArmorState& shared, bool reading);
// A ship list was read or built: stored, loaded, no longer requested.
void publish_ship_list(SharedArmorState& shared, std::vector<ShipMeta> ships);
// The ship list failed: the text is the error text and the remembered list failure.
void publish_ship_list_failure(SharedArmorState& shared, std::string text);
// A ship's mesh is ready: stored under the requested index; nothing is pending any more.
void publish_armor(SharedArmorState& shared, const std::string& index,
                   std::shared_ptr<const ShipArmor> mesh);
// A ship's extraction failed: the text is the error text and the ship's remembered failure.
void publish_armor_failure(SharedArmorState& shared, const std::string& index, std::string text);
// The name the ship list gives the index; empty when the ship is not listed.
std::string listed_ship_name(SharedArmorState& shared, const std::string& index);

// --- Request channel --------------------------------------------------------------------------

// A request to the thread: none builds or loads the ship list (ListShips), a ship index loads
// or extracts that ship's armour (ExtractArmor).
using ArmorRequest = std::optional<std::string>;

// Unbounded first-in-first-out channel from the window (and tests) to the service thread. Once
// closed, sends fail and the receiver gets what was queued before, then the end.
class ArmorRequestChannel {
  public:
    // False when the channel is closed; the request is dropped.
    bool send(ArmorRequest request);
    // Blocks for the next request; none once the channel is closed and drained.
    std::optional<ArmorRequest> receive();
    // Everything queued, without blocking (tests record what the handle sent).
    std::vector<ArmorRequest> drain();
    void close();

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<ArmorRequest> queue_;
    bool closed_ = false;
};

// --- Handle -----------------------------------------------------------------------------------

// The window's handle: the sending end of the channel and the shared state. It is the only
// sender, so dropping it closes the channel and the thread ends after its current request.
class ArmorService {
  public:
    ArmorService(std::shared_ptr<SharedArmorState> state,
                 std::shared_ptr<ArmorRequestChannel> channel);
    ~ArmorService();
    ArmorService(const ArmorService&) = delete;
    ArmorService& operator=(const ArmorService&) = delete;

    SharedArmorState& shared() const { return *state_; }
    ArmorRequestChannel& channel() const { return *channel_; }

  private:
    std::shared_ptr<SharedArmorState> state_;
    std::shared_ptr<ArmorRequestChannel> channel_;
};

// Sends ListShips unless the list is loaded, the game data is being read, a ListShips is queued
// or running, or the list failed and was not cleared.
void request_ship_list(const ArmorService& service);
// The cached mesh of the ship; otherwise none, after making sure its extraction is requested
// (nothing is sent while it is pending or after it failed, until the failure is cleared).
std::shared_ptr<const ShipArmor> get_or_request_armor(const ArmorService& service,
                                                      const std::string& index);
// A copy of the ship list.
std::vector<ShipMeta> ship_list_snapshot(const ArmorService& service);

// The two flags the views read.
struct ArmorFlags {
    bool ships_loaded = false;
    bool reading_game_data = false;
};
ArmorFlags armor_flags(const ArmorService& service);
// The text of the ship's remembered failure; none when it has not failed.
std::optional<std::string> armor_failure(const ArmorService& service, const std::string& index);
// The text of the remembered ship list failure.
std::optional<std::string> ship_list_failure(const ArmorService& service);
// "Try again": forget the ship's failure, so that the next frame asks for it once more.
void clear_armor_failure(const ArmorService& service, const std::string& index);
// "Try again" for the ship list.
void clear_ship_list_failure(const ArmorService& service);

// --- Service thread ---------------------------------------------------------------------------

using ShipListAnswer = std::variant<std::vector<ShipMeta>, std::string>;

// The two slow jobs, replaceable in tests. The armour loader publishes its own result.
struct ArmorLoaders {
    std::function<ShipListAnswer(GameAssetsSlot&, SharedArmorState&)> load_ship_list;
    std::function<void(GameAssetsSlot&, SharedArmorState&, const std::string& index)>
        load_ship_armor;
};

inline constexpr const char* kArmorPanicText = "Armor extraction panicked.";

// Serves one request under the guard: an unexpected failure resets the flags, remembers the
// failure ("Armor extraction panicked." unless an error text is set) and is not passed on.
void serve_armor_request(const ArmorRequest& request, GameAssetsSlot& game_assets,
                         SharedArmorState& shared, const ArmorLoaders& loaders);
// The thread body: serves requests one at a time until the channel is closed and drained.
void armor_service_main(std::shared_ptr<ArmorRequestChannel> channel,
                        std::shared_ptr<SharedArmorState> shared, ArmorLoaders loaders);
// A fresh state and channel, and the thread "armor-service" started through `start`. A thread
// that cannot be started is a panic: "spawn armor-service thread: " and the reason.
std::unique_ptr<ArmorService> spawn_armor_service(ArmorLoaders loaders,
                                                  const ThreadStarter& start = spawn_named_thread);

}  // namespace tidebell
