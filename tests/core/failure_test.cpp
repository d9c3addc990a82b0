/*
 * Checks that a failing body ends as recorded facts instead of ending the process. run_guarded
 * also returns the text to its caller, while for spawn_named_thread the tests find it only through
 * the recorder. A PanicRecorder is therefore created before the body runs.
 */
#include "core/failure.hpp"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "support/panic_recorder.hpp"

namespace tidebell {
namespace {

TEST(RunGuarded, ReturnsNothingWhenTheBodyCompletes) {
    testing::PanicRecorder recorder;
    EXPECT_FALSE(run_guarded([] {}).has_value());
    EXPECT_TRUE(recorder.facts().empty());
}

TEST(RunGuarded, RecordsThenReturnsTheFailureText) {
    testing::PanicRecorder recorder;
    // run_guarded runs the body on the calling thread, so the name given to this thread is the one
    // recorded.
    set_thread_name("battle-reader");
    auto text = run_guarded([] { panic("index out of range"); });
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "index out of range");
    auto facts = recorder.facts();
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].text, "index out of range");
    EXPECT_EQ(facts[0].thread, "battle-reader");
    EXPECT_NE(facts[0].location.find("failure_test.cpp:"), std::string::npos);
}

TEST(RunGuarded, FailuresWithoutTextGetThePlaceholder) {
    testing::PanicRecorder recorder;
    // An int carries no text and the runtime_error an empty one, so both get the placeholder;
    // otherwise what() is used.
    EXPECT_EQ(run_guarded([] { throw 42; }), "unknown panic");
    EXPECT_EQ(run_guarded([] { throw std::runtime_error(""); }), "unknown panic");
    EXPECT_EQ(run_guarded([] { throw std::out_of_range("vector"); }), "vector");
}

TEST(ThreadNames, MainUnnamedAndLongNames) {
    std::promise<std::vector<std::string>> names;
    // A new thread starts without a name, whereas the test's own thread may still carry one set
    // earlier.
    std::thread([&] {
        std::vector<std::string> seen{current_thread_name()};
        set_thread_name("tidebell-bg-worker-3");
        seen.push_back(current_thread_name());
        names.set_value(seen);
    }).join();
    auto seen = names.get_future().get();
    EXPECT_EQ(seen[0], "<unnamed>");
    // The program keeps the whole name although the OS name is cut to 15 bytes.
    EXPECT_EQ(seen[1], "tidebell-bg-worker-3");
}

TEST(SpawnNamedThread, AFailingBodyIsRecordedAndDoesNotEndTheProcess) {
    testing::PanicRecorder recorder;
    ASSERT_TRUE(spawn_named_thread("share-card", [] { panic("card failed"); }));
    // The body runs on its own thread, so the test must wait for the fact; reading the facts at
    // once could find none.
    auto facts = recorder.wait_for(1);
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].thread, "share-card");
    EXPECT_EQ(facts[0].text, "card failed");
}

}  // namespace
}  // namespace tidebell
