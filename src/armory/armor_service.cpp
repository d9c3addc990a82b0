/*
 * Carries requests from the window to one worker thread and brings the answers back through shared
 * state that the window polls. A request function checks and marks that state under its mutex,
 * then queues the request after releasing it; the thread takes requests in order, runs a loader
 * and publishes a mesh, a list or a failure text. The marks set before sending are what stop a
 * window that asks on every frame from queuing duplicates, so each outcome has to clear them
 * again.
 */
#include "armory/armor_service.hpp"

#include <system_error>
#include <utility>

#include "armory/game_assets.hpp"
#include "core/files.hpp"

namespace tidebell {

std::filesystem::path armor_cache_dir() {
    std::filesystem::path dir = config_dir() / "armor_cache";
    std::error_code ignored;
    // The error_code overload reports failure through its argument instead of throwing. An
    // existing folder is no error, so each call may repeat this.
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

// --- Shared state -----------------------------------------------------------------------------

void set_reading_game_data(SharedArmorState& shared, bool reading) {
    std::lock_guard lock(shared.mutex);
    shared.state.reading_game_data = reading;
    // Cleared at the start only: when reading ends, a text set meanwhile stays for the window to
    // show.
    if (reading) shared.state.error_text.reset();
}

void publish_ship_list(SharedArmorState& shared, std::vector<ShipMeta> ships) {
    std::lock_guard lock(shared.mutex);
    shared.state.ships = std::move(ships);
    shared.state.ships_loaded = true;
    shared.state.ship_list_requested = false;
    shared.state.ship_list_failure.reset();
}

void publish_ship_list_failure(SharedArmorState& shared, std::string text) {
    std::lock_guard lock(shared.mutex);
    // Copied here because the next line moves the text away; swapping the two would leave the
    // error text without its content.
    shared.state.error_text = text;
    shared.state.ship_list_failure = std::move(text);
    shared.state.ship_list_requested = false;
}

void publish_armor(SharedArmorState& shared, const std::string& index,
                   std::shared_ptr<const ShipArmor> mesh) {
    std::lock_guard lock(shared.mutex);
    shared.state.meshes[index] = std::move(mesh);
    shared.state.pending_index.reset();
    shared.state.failed_ships.erase(index);
}

void publish_armor_failure(SharedArmorState& shared, const std::string& index, std::string text) {
    std::lock_guard lock(shared.mutex);
    shared.state.error_text = text;
    shared.state.pending_index.reset();
    shared.state.failed_ships[index] = std::move(text);
}

// Linear search returning a copy, since a reference into the list could dangle once the lock is
// released and a new list is published.
std::string listed_ship_name(SharedArmorState& shared, const std::string& index) {
    std::lock_guard lock(shared.mutex);
    for (const ShipMeta& ship : shared.state.ships)
        if (ship.index == index) return ship.name;
    return {};
}

// --- Request channel --------------------------------------------------------------------------

bool ArmorRequestChannel::send(ArmorRequest request) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(request));
    }
    // Notified after the lock is released, so the woken receiver need not wait for this thread to
    // let go of the mutex.
    ready_.notify_one();
    return true;
}

std::optional<ArmorRequest> ArmorRequestChannel::receive() {
    std::unique_lock lock(mutex_);
    // The predicate covers a request or a close that came before the wait began, as well as
    // spurious wake-ups.
    ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    // Tests the queue, not closed_: with two requests queued before the close, two more calls
    // return them and the third returns none.
    if (queue_.empty()) return std::nullopt;
    ArmorRequest request = std::move(queue_.front());
    queue_.pop_front();
    // Wrapped in a second optional: a ship list request is an empty inner value in a filled outer
    // one, distinct from the end of the channel.
    return request;
}

std::vector<ArmorRequest> ArmorRequestChannel::drain() {
    std::lock_guard lock(mutex_);
    std::vector<ArmorRequest> out(std::make_move_iterator(queue_.begin()),
                                  std::make_move_iterator(queue_.end()));
    // Moving from the elements leaves them in the queue, so they must be removed or receive()
    // would hand out emptied requests.
    queue_.clear();
    return out;
}

void ArmorRequestChannel::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

// --- Handle -----------------------------------------------------------------------------------

ArmorService::ArmorService(std::shared_ptr<SharedArmorState> state,
                           std::shared_ptr<ArmorRequestChannel> channel)
    : state_(std::move(state)), channel_(std::move(channel)) {}

// Does not wait for the thread, which holds its own references to the channel and state and can
// finish its current request after the handle is gone.
ArmorService::~ArmorService() {
    channel_->close();
}

void request_ship_list(const ArmorService& service) {
    {
        std::lock_guard lock(service.shared().mutex);
        ArmorState& state = service.shared().state;
        if (state.ships_loaded || state.reading_game_data || state.ship_list_requested ||
            state.ship_list_failure)
            return;
        // Set under the same lock as the checks, so two callers cannot both pass them and send
        // twice.
        state.ship_list_requested = true;
    }
    // A closed channel means the thread has ended: the request is dropped.
    service.channel().send(std::nullopt);
}

// For "PJSB018", the first call marks it pending, sends it and returns null; calls while it is
// pending return null without sending; after publish_armor they return the mesh. The returned
// pointer shares ownership, so the mesh outlives the lock.
std::shared_ptr<const ShipArmor> get_or_request_armor(const ArmorService& service,
                                                      const std::string& index) {
    {
        std::lock_guard lock(service.shared().mutex);
        ArmorState& state = service.shared().state;
        if (const auto found = state.meshes.find(index); found != state.meshes.end())
            return found->second;
        if (state.pending_index == index || state.failed_ships.contains(index)) return nullptr;
        state.pending_index = index;
    }
    service.channel().send(index);
    return nullptr;
}

std::vector<ShipMeta> ship_list_snapshot(const ArmorService& service) {
    std::lock_guard lock(service.shared().mutex);
    return service.shared().state.ships;
}

ArmorFlags armor_flags(const ArmorService& service) {
    std::lock_guard lock(service.shared().mutex);
    const ArmorState& state = service.shared().state;
    // Positional: both fields are bool, so a changed order in ArmorFlags would compile and
    // silently swap them.
    return {state.ships_loaded, state.reading_game_data};
}

std::optional<std::string> armor_failure(const ArmorService& service, const std::string& index) {
    std::lock_guard lock(service.shared().mutex);
    const ArmorState& state = service.shared().state;
    const auto found = state.failed_ships.find(index);
    if (found == state.failed_ships.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> ship_list_failure(const ArmorService& service) {
    std::lock_guard lock(service.shared().mutex);
    return service.shared().state.ship_list_failure;
}

// Forgets the remembered failure only; the general error text stays until the next read of the
// game data starts or another failure replaces it.
void clear_armor_failure(const ArmorService& service, const std::string& index) {
    std::lock_guard lock(service.shared().mutex);
    service.shared().state.failed_ships.erase(index);
}

void clear_ship_list_failure(const ArmorService& service) {
    std::lock_guard lock(service.shared().mutex);
    service.shared().state.ship_list_failure.reset();
}

// --- Service thread ---------------------------------------------------------------------------

void serve_armor_request(const ArmorRequest& request, GameAssetsSlot& game_assets,
                         SharedArmorState& shared, const ArmorLoaders& loaders) {
    // The loaders and publish functions run without the lock held, because they take this
    // non-recursive mutex themselves.
    const auto failure = run_guarded([&] {
        if (!request) {
            ShipListAnswer answer = loaders.load_ship_list(game_assets, shared);
            if (auto* ships = std::get_if<std::vector<ShipMeta>>(&answer))
                publish_ship_list(shared, std::move(*ships));
            else
                publish_ship_list_failure(shared, std::move(std::get<std::string>(answer)));
        } else {
            loaders.load_ship_armor(game_assets, shared, *request);
        }
    });
    if (!failure) return;
    std::lock_guard lock(shared.mutex);
    ArmorState& state = shared.state;
    state.reading_game_data = false;
    state.pending_index.reset();
    // A text already set is kept as the more specific one, while the remembered failure below gets
    // the fixed text either way.
    if (!state.error_text) state.error_text = kArmorPanicText;
    // Remembered like any failure, so that the window does not ask again on the next frame.
    if (request) {
        state.failed_ships[*request] = kArmorPanicText;
    } else {
        state.ship_list_failure = kArmorPanicText;
        state.ship_list_requested = false;
    }
}

void armor_service_main(std::shared_ptr<ArmorRequestChannel> channel,
                        std::shared_ptr<SharedArmorState> shared, ArmorLoaders loaders) {
    // Local to the thread, so it needs no lock and lasts from one request to the next.
    GameAssetsSlot game_assets;
    // Tests the outer optional only, so an empty inner request, the ship list, does not end the
    // loop.
    while (std::optional<ArmorRequest> request = channel->receive())
        serve_armor_request(*request, game_assets, *shared, loaders);
}

std::unique_ptr<ArmorService> spawn_armor_service(ArmorLoaders loaders,
                                                  const ThreadStarter& start) {
    auto shared = std::make_shared<SharedArmorState>();
    auto channel = std::make_shared<ArmorRequestChannel>();
    // The closure copies both pointers, which leaves the originals valid for the handle built
    // below.
    const ThreadStart started =
        start("armor-service", [channel, shared, loaders = std::move(loaders)]() mutable {
            armor_service_main(std::move(channel), std::move(shared), std::move(loaders));
        });
    if (!started) panic("spawn armor-service thread: " + started.error);
    return std::make_unique<ArmorService>(std::move(shared), std::move(channel));
}

}  // namespace tidebell
