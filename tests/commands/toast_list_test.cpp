/*
 * Checks a short list of toasts identified by their text, on a clock that moves only when a test
 * advances it. Pushing adds or replaces an entry, dismissing removes by text, and current_toasts
 * returns what has not yet expired, oldest first.
 */
#include "commands/toast_list.hpp"

#include <gtest/gtest.h>

#include "support/manual_clock.hpp"

namespace tidebell {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> texts(const std::vector<Toast>& toasts) {
    std::vector<std::string> out;
    for (const Toast& t : toasts)
        out.push_back(t.text);
    return out;
}

struct ToastTest : ::testing::Test {
    testing::ManualClock clock;
    // `clock` must stay declared above `list`: members are initialised in declaration order, and
    // this initialiser calls the clock.
    ToastList list{clock.as_function()};
};

TEST_F(ToastTest, SameTextReplacesAndMovesToTheEnd) {
    push_toast(list, ToastKind::Started, "a", kToastLifetime);
    push_toast(list, ToastKind::Started, "b", kToastLifetime);
    // Without this step the first and second push of "a" would share a time, and the check of
    // `created` could not show that replacing restarts it.
    clock.advance(1s);
    const ToastAction reveal{ToastAction::Kind::RevealFile, "/tmp/card.png"};
    push_toast(list, ToastKind::Success, "a", kActionToastLifetime, reveal);
    const auto toasts = current_toasts(list);
    ASSERT_EQ(texts(toasts), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(toasts[1].kind, ToastKind::Success);
    EXPECT_EQ(toasts[1].action, reveal);
    EXPECT_EQ(toasts[1].lifetime, kActionToastLifetime);
    EXPECT_EQ(toasts[1].created, clock.now());
}

TEST_F(ToastTest, KeepsTheNewestFourAndIgnoresEmptyText) {
    for (const char* text : {"1", "2", "3", "4", "5"})
        push_toast(list, ToastKind::Started, text, kToastLifetime);
    EXPECT_EQ(texts(current_toasts(list)), (std::vector<std::string>{"2", "3", "4", "5"}));
    // "6" pushes out "2", while the empty text neither enters nor pushes out "3".
    push_toast(list, ToastKind::Started, "6", kToastLifetime);
    push_toast(list, ToastKind::Started, "", kToastLifetime);
    EXPECT_EQ(texts(current_toasts(list)), (std::vector<std::string>{"3", "4", "5", "6"}));
}

TEST_F(ToastTest, DismissRemovesEveryToastWithTheText) {
    push_toast(list, ToastKind::Failure, "a", kToastLifetime);
    push_toast(list, ToastKind::Failure, "b", kToastLifetime);
    dismiss_toast(list, "missing");
    EXPECT_EQ(current_toasts(list).size(), 2u);
    dismiss_toast(list, "a");
    EXPECT_EQ(texts(current_toasts(list)), (std::vector<std::string>{"b"}));
}

TEST_F(ToastTest, ExpiresWhenItsAgeReachesTheLifetime) {
    push_toast(list, ToastKind::Started, "a", kToastLifetime);
    // Still shown at 4500 ms and gone at 4600 ms, which places kToastLifetime between the two.
    clock.advance(4500ms);
    EXPECT_EQ(current_toasts(list).size(), 1u);
    clock.advance(100ms);
    EXPECT_TRUE(current_toasts(list).empty());
}

}  // namespace
}  // namespace tidebell
