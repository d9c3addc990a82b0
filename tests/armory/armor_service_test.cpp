// The armour service's handle and thread with fake loaders: what the handle sends on each frame,
// every state transition, remembered failures and "Try again", a throwing loader, and closing.
#include "armory/armor_service.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "armory/game_assets.hpp"
#include "support/joining_starter.hpp"
#include "support/panic_recorder.hpp"

namespace tidebell {
namespace {

// PRSD903 is asked for further down without being in this list: the handle takes an index as it
// comes and does not look it up here.
const std::vector<ShipMeta> kShips{{"PJSB901", "Kirishio", "Japan", "BB", 10},
                                   {"PASC902", "Harbor Watch", "USA", "Cruiser", 9}};

// The arrays agree with each other: one triangle names vertices 0, 1 and 2, and its zone 0 and
// material 0 point into lists of one entry. The result depends on the index alone, so a published
// mesh can be compared by value with a fresh one.
ShipArmor small_mesh(const std::string& index) {
    ShipArmor armor;
    armor.index = index;
    armor.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    armor.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    armor.tris = {{0, 1, 2, 0, 0, 25.0f}};
    armor.zones = {"Hull"};
    armor.materials = {"Hull_Side"};
    return armor;
}

// The handle over a channel the test reads (nothing is started); requests are served on the
// test's own thread by the same step the service thread runs.
class ArmorServiceTest : public ::testing::Test {
  protected:
    // Members are built in the order they are declared, and service is built from this pointer and
    // channel. Both must stay above it, or it would be given pointers that do not exist yet.
    std::shared_ptr<SharedArmorState> shared = std::make_shared<SharedArmorState>();
    std::shared_ptr<ArmorRequestChannel> channel = std::make_shared<ArmorRequestChannel>();
    ArmorService service{shared, channel};
    GameAssetsSlot game_assets;

    // Counted inside the loaders, so these show loads that really ran and not requests that were
    // made.
    int list_loads = 0;
    std::vector<std::string> armor_loads;
    // Either a list of ships or, on failure, the text to show.
    ShipListAnswer list_answer = kShips;
    // What the armour loader does; by default publishes a small mesh.
    std::function<void(SharedArmorState&, const std::string&)> armor_loader =
        [](SharedArmorState& state, const std::string& index) {
            publish_armor(state, index, std::make_shared<const ShipArmor>(small_mesh(index)));
        };

    // The lambdas hold `this` and look up list_answer and armor_loader when they run, so a test
    // can change either between two frames. They must not outlive the fixture.
    ArmorLoaders loaders() {
        return {[this](GameAssetsSlot&, SharedArmorState&) {
                    ++list_loads;
                    return list_answer;
                },
                [this](GameAssetsSlot&, SharedArmorState& state, const std::string& index) {
                    armor_loads.push_back(index);
                    armor_loader(state, index);
                }};
    }

    // Serves what was sent and returns it.
    std::vector<ArmorRequest> serve_sent() {
        // The queue is emptied before anything is served, so each request is handled once and the
        // next call starts from an empty channel.
        std::vector<ArmorRequest> sent = channel->drain();
        for (const auto& request : sent)
            serve_armor_request(request, game_assets, *shared, loaders());
        return sent;
    }

    // Hands back a copy made under the lock, so the assertions compare a settled snapshot and do
    // not hold the mutex.
    ArmorState state() {
        std::lock_guard lock(shared->mutex);
        return shared->state;
    }
};

// A request for the ship list is std::nullopt; a request for armour is the ship's index. Both
// travel through the same channel.
TEST_F(ArmorServiceTest, ShipListIsSentOnceUntilServedAndNeverOnceLoaded) {
    EXPECT_TRUE(ship_list_snapshot(service).empty());
    request_ship_list(service);
    request_ship_list(service);  // queued already: nothing more
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{std::nullopt});

    // The drain above took the request out without serving it, so the step is run by hand here.
    serve_armor_request(std::nullopt, game_assets, *shared, loaders());
    EXPECT_EQ(ship_list_snapshot(service), kShips);
    EXPECT_TRUE(armor_flags(service).ships_loaded);
    EXPECT_FALSE(state().error_text);

    request_ship_list(service);
    EXPECT_TRUE(channel->drain().empty());
    // A second ListShips that was already on its way replaces the list, not doubling it.
    serve_armor_request(std::nullopt, game_assets, *shared, loaders());
    EXPECT_EQ(ship_list_snapshot(service), kShips);
}

TEST_F(ArmorServiceTest, NothingIsSentWhileTheGameDataIsRead) {
    // The flag must stop the sending without marking the list as queued: the same call after the
    // flag is cleared has to send one request, which a leftover mark would swallow.
    set_reading_game_data(*shared, true);
    request_ship_list(service);
    EXPECT_TRUE(channel->drain().empty());
    EXPECT_TRUE(armor_flags(service).reading_game_data);
    set_reading_game_data(*shared, false);
    request_ship_list(service);
    EXPECT_EQ(channel->drain().size(), 1u);
}

// Every frame asks and then serves. The first frame loads and fails, the other 99 send nothing, so
// the count stays at 1; after the clear, one more load succeeds and the count ends at 2.
TEST_F(ArmorServiceTest, AFailedShipListIsRememberedUntilTryAgain) {
    list_answer = std::string("World of Warships install not found.");
    for (int frame = 0; frame < 100; ++frame) {
        request_ship_list(service);
        serve_sent();
    }
    EXPECT_EQ(list_loads, 1);
    EXPECT_EQ(ship_list_failure(service), "World of Warships install not found.");
    EXPECT_EQ(state().error_text, "World of Warships install not found.");
    EXPECT_FALSE(armor_flags(service).ships_loaded);

    // The loader is about to succeed, but without this call the remembered failure would keep the
    // second loop from sending anything.
    clear_ship_list_failure(service);
    list_answer = kShips;
    for (int frame = 0; frame < 100; ++frame) {
        request_ship_list(service);
        serve_sent();
    }
    EXPECT_EQ(list_loads, 2);
    EXPECT_EQ(ship_list_snapshot(service), kShips);
    EXPECT_FALSE(ship_list_failure(service));
}

TEST_F(ArmorServiceTest, OneExtractionPerShipUntilItEnds) {
    // Nothing is served during these frames, so the pending index alone has to hold back the other
    // 49 requests.
    for (int frame = 0; frame < 50; ++frame)
        EXPECT_EQ(get_or_request_armor(service, "PJSB901"), nullptr);
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{"PJSB901"});
    EXPECT_EQ(state().pending_index, "PJSB901");

    serve_armor_request("PJSB901", game_assets, *shared, loaders());
    const auto mesh = get_or_request_armor(service, "PJSB901");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(*mesh, small_mesh("PJSB901"));
    EXPECT_FALSE(state().pending_index);

    // Another ship pending: the cached one is still served at once, without a request.
    EXPECT_EQ(get_or_request_armor(service, "PASC902"), nullptr);
    // Compares pointers, so the cached mesh itself is handed out again. Asking for it must also
    // leave PASC902 pending, and the drain below finds no request for PJSB901.
    EXPECT_EQ(get_or_request_armor(service, "PJSB901"), mesh);
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{"PASC902"});
    // Picking a third ship replaces the pending index and sends again.
    EXPECT_EQ(get_or_request_armor(service, "PRSD903"), nullptr);
    // There is room for one pending index, so the newest pick takes the place of PASC902.
    EXPECT_EQ(state().pending_index, "PRSD903");
    EXPECT_EQ(channel->drain(), std::vector<ArmorRequest>{"PRSD903"});
}

TEST_F(ArmorServiceTest, AFailingShipIsExtractedOnceOverManyFramesAndOnceMoreAfterTryAgain) {
    armor_loader = [](SharedArmorState& state, const std::string& index) {
        publish_armor_failure(state, index, "load_ship: no such ship");
    };
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_EQ(get_or_request_armor(service, "PJSB901"), nullptr);
        serve_sent();
    }
    EXPECT_EQ(armor_loads.size(), 1u);
    // A leftover pending index would also keep the count at one. With it gone, only the remembered
    // failure can be what stops the repeats.
    EXPECT_FALSE(state().pending_index);
    EXPECT_EQ(state().error_text, "load_ship: no such ship");
    EXPECT_EQ(armor_failure(service, "PJSB901"), "load_ship: no such ship");
    // Failures are kept per ship, so one bad ship does not block another.
    EXPECT_FALSE(armor_failure(service, "PASC902"));

    clear_armor_failure(service, "PJSB901");
    for (int frame = 0; frame < 100; ++frame) {
        get_or_request_armor(service, "PJSB901");
        serve_sent();
    }
    EXPECT_EQ(armor_loads.size(), 2u);

    // A later success forgets the failure.
    armor_loader = [](SharedArmorState& state, const std::string& index) {
        publish_armor(state, index, std::make_shared<const ShipArmor>(small_mesh(index)));
    };
    // The failure of the second extraction is still remembered and would block this request,
    // whatever the loader now does.
    clear_armor_failure(service, "PJSB901");
    get_or_request_armor(service, "PJSB901");
    serve_sent();
    EXPECT_NE(get_or_request_armor(service, "PJSB901"), nullptr);
    EXPECT_FALSE(armor_failure(service, "PJSB901"));
}

TEST_F(ArmorServiceTest, AThrowingLoaderIsCaughtAndTheServiceGoesOn) {
    testing::PanicRecorder panics;
    struct Case {
        ArmorRequest request;
        // What error_text holds before the request is served.
        std::optional<std::string> earlier_error;
        std::string expected_error;
    };
    // The third case shows that an error already set stays in error_text, while failed_ships still
    // receives kArmorPanicText.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, kArmorPanicText},
        {"PJSB901", std::nullopt, kArmorPanicText},
        {"PJSB901", "an earlier failure", "an earlier failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.value_or("ListShips"));
        auto fresh = std::make_shared<SharedArmorState>();
        fresh->state.error_text = c.earlier_error;
        // Both marks are set beforehand, as in the middle of a load, so the checks prove that the
        // catch resets them. The pending index has to go even when it was the ship list that
        // threw.
        fresh->state.reading_game_data = true;
        fresh->state.pending_index = "PJSB901";
        ArmorLoaders throwing{[](GameAssetsSlot&, SharedArmorState&) -> ShipListAnswer {
                                  throw std::out_of_range("index out of range");
                              },
                              [](GameAssetsSlot&, SharedArmorState&, const std::string&) {
                                  throw std::logic_error("broken invariant");
                              }};
        serve_armor_request(c.request, game_assets, *fresh, throwing);
        // Read without the lock, as no second thread exists in this test.
        const ArmorState& after = fresh->state;
        EXPECT_FALSE(after.reading_game_data);
        EXPECT_FALSE(after.pending_index);
        EXPECT_EQ(after.error_text, c.expected_error);
        if (c.request)
            EXPECT_EQ(after.failed_ships.at(*c.request), kArmorPanicText);
        else
            EXPECT_EQ(after.ship_list_failure, kArmorPanicText);

        // The next request is served normally.
        serve_armor_request(std::nullopt, game_assets, *fresh, loaders());
        // For the first case ship_list_failure is set at this point and the list still loads: the
        // failure holds back the handle, not the serving step.
        EXPECT_EQ(fresh->state.ships, kShips);
    }
    // One record for each throw; the normal requests served in between add none.
    EXPECT_EQ(panics.facts().size(), cases.size());
}

// A loader that waits until the test lets it finish.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    // Runs on the loader's thread. Waiting gives up the mutex, which lets wait_entered and release
    // take it meanwhile.
    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        // The flag is tested before sleeping, so a release that came first is not lost.
        changed.wait(lock, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(ArmorServiceThread, ServesOnItsOwnThreadAndEndsWhenTheHandleIsDropped) {
    testing::JoiningStarter starter;
    // The loader holds its own references to these, so they stay valid on the service thread
    // whatever the test drops first.
    auto gate = std::make_shared<Gate>();
    auto loads = std::make_shared<int>(0);
    auto published = std::make_shared<bool>(false);
    auto service = spawn_armor_service(
        {[](GameAssetsSlot&, SharedArmorState&) -> ShipListAnswer { return kShips; },
         [gate, loads, published](GameAssetsSlot&, SharedArmorState& state,
                                  const std::string& index) {
             ++*loads;
             gate->pass();
             publish_armor(state, index, std::make_shared<const ShipArmor>(small_mesh(index)));
             std::lock_guard lock(state.mutex);
             *published = state.state.meshes.contains(index);
         }},
        starter.starter());
    ASSERT_EQ(starter.threads.size(), 1u);
    EXPECT_EQ(get_or_request_armor(*service, "PJSB901"), nullptr);
    // Makes sure the extraction has begun, so the handle is dropped in the middle of it and not
    // before it.
    gate->wait_entered();
    service.reset();  // closes the channel while the extraction runs
    gate->release();
    // Has to follow the release, or the loader would wait at the gate forever. After the join the
    // counters can be read without a lock.
    starter.join_all();

    EXPECT_EQ(*loads, 1);
    // The extraction ran to its end and stored its mesh although the handle was already gone.
    EXPECT_TRUE(*published);
}

TEST(ArmorServiceThread, AThreadThatCannotStartIsAPanic) {
    // The loaders can be left empty below because no thread ever runs to call them. The text given
    // here must come back at the end of the panic's message.
    const ThreadStarter refusing = [](std::string, std::function<void()>) {
        return ThreadStart(false, "Resource temporarily unavailable");
    };
    try {
        spawn_armor_service({}, refusing);
        FAIL() << "no panic";
    } catch (const Panic& panic) {
        EXPECT_STREQ(panic.what(), "spawn armor-service thread: Resource temporarily unavailable");
    }
}

}  // namespace
}  // namespace tidebell
