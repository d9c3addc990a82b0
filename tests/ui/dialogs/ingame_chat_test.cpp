/*
 * Checks how the JSON answer of a replay chat becomes the chat window's state, notice, line labels
 * and colours, and how the window then paints them. The model tests decode an answer, extend the
 * battle's streamer mask with the chat's own senders and compare the view model built from both.
 * The body tests draw the same decoded chat in a plain headless ImGui window, with a paint
 * recorder constructed before the frames run and queried after them. The two groups share only the
 * small JSON builders and the decoding helper at the top.
 */
#include "ui/dialogs/ingame_chat.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "support_ui/imgui_harness.hpp"
#include "support_ui/recording_window.hpp"
#include "ui/paint.hpp"
#include "ui/status/streamer_names.hpp"

namespace tidebell::ui {
namespace {

using nlohmann::json;
using tidebell::testing::HeadlessImGui;
using tidebell::testing::RecordingWindow;

constexpr Colour kRed = rgb(0xe06b63);
constexpr Colour kAllyGreen = rgb(0x52bf9f);
constexpr Colour kAllGrey = rgb(0xb4c0cc);

// The relation is raw JSON rather than an integer so that a case can send a fraction or a string
// and check how the decoder treats a wrong type.
json message(json relation, std::string name, std::string text, bool all = false,
             std::string tag = "") {
    return {
        {"relation", relation}, {"name", name}, {"clanTag", tag}, {"text", text}, {"isAll", all}};
}

json ready_chat(json chat, std::string error = "") {
    return {{"ready", true}, {"chat", chat}, {"error", error}};
}

// The record the window holds for an answer (one that does not decode waits like none).
ReplayChat chat_of(const json& answer) {
    // A fresh cache per call means no earlier answer can be handed back. The cache dies with the
    // call, so the record has to leave by value.
    ReplayChatCache cache;
    return cached_replay_chat(cache, answer);
}

ChatViewModel model_of(const std::string& file, const json& answer, const StreamerMask& mask = {}) {
    // The same decoded chat feeds both calls below: its senders extend the given mask, and its
    // messages become the lines. The default mask stands for a session that masks nobody.
    const ReplayChat chat = chat_of(answer);
    return chat_view_model(file, chat, chat_streamer_mask(mask, chat));
}

// The order of the checks matters: an empty file name beats a ready answer, then anything but a
// boolean true under "ready" counts as loading, and only after that do the messages or the error
// decide. An error shows only when there are no messages.
TEST(InGameChatModel, StateFollowsTheFileAndTheAnswer) {
    // Also used by the cases without a file and with a textual "ready", so those prove that
    // present messages stay out of the model until the state allows them.
    const json one = json::array({message(0, "ann", "hi")});
    const struct {
        const char* what;
        std::string file;
        json answer;
        ChatViewState state;
        std::string notice;
    } cases[] = {
        {"no file, old answer kept", "", ready_chat(one), ChatViewState::NoReplay,
         "No replay selected."},
        {"job running",
         "a.wowsreplay",
         {{"loading", true}, {"kind", "replay_chat"}},
         ChatViewState::Loading,
         "Parsing chat from the replay…"},
        {"not ready, with an error",
         "a.wowsreplay",
         {{"ready", false}, {"error", "x"}},
         ChatViewState::Loading,
         "Parsing chat from the replay…"},
        {"ready as a text",
         "a.wowsreplay",
         {{"ready", "true"}, {"chat", one}},
         ChatViewState::Loading,
         "Parsing chat from the replay…"},
        {"not an object", "a.wowsreplay", json::array({1, 2}), ChatViewState::Loading,
         "Parsing chat from the replay…"},
        {"no messages", "a.wowsreplay", ready_chat(json::array()), ChatViewState::NoMessages,
         "No chat messages in this battle."},
        {"chat not a list",
         "a.wowsreplay",
         {{"ready", true}, {"chat", {{"a", 1}}}},
         ChatViewState::NoMessages,
         "No chat messages in this battle."},
        {"failed read", "a.wowsreplay", ready_chat(json::array(), "Replay upload failed (502)"),
         ChatViewState::NoMessages, "Replay upload failed (502)"},
        {"messages hide the error", "a.wowsreplay", ready_chat(one, "partial"),
         ChatViewState::Messages, ""},
    };
    for (const auto& c : cases) {
        const ChatViewModel model = model_of(c.file, c.answer);
        EXPECT_EQ(model.state, c.state) << c.what;
        EXPECT_EQ(model.notice, c.notice) << c.what;
        // Each case that reaches Messages carries exactly one message, hence 1; the other states
        // must expose no lines at all.
        EXPECT_EQ(model.lines.size(), c.state == ChatViewState::Messages ? 1u : 0u) << c.what;
    }
}

// Relation 1 stays red even in all chat, while relation 0 turns from green to grey there. The all
// flag must be a real boolean: the number 1 leaves the line green and untagged.
TEST(InGameChatModel, LabelColourAndTagOfEachLine) {
    const struct {
        json element;
        std::string label;
        Colour colour;
        bool all_tag;
    } cases[] = {
        {message(1, "Kuro", "push b"), "Kuro:", kRed, false},  // enemy in team chat: still red
        {message(1, "Kuro", "gg", true), "Kuro:", kRed, true},
        {message(2, "Ann", "ok"), "Ann:", kAllyGreen, false},
        {message(1.5, "Ann", "ok"), "Ann:", kAllyGreen, false},  // a fraction counts as 0
        {message(1.0, "Ann", "ok"), "Ann:", kAllyGreen, false},  // not an integer
        {message("1", "Ann", "ok"), "Ann:", kAllyGreen, false},
        {message(0, "Ann", "o7", true), "Ann:", kAllGrey, true},
        {message(-1, "Me", "hello", false, "OWN"), "[OWN] Me:", kAllyGreen, false},
        {message(0, "Ann", "hi", false, "TAG"), "[TAG] Ann:", kAllyGreen, false},
        {{{"name", "Ann"}, {"isAll", 1}}, "Ann:", kAllyGreen, false},
        {json(7), ":", kAllyGreen, false},  // an element that is not an object
    };
    for (const auto& c : cases) {
        const ChatViewModel model = model_of("a", ready_chat(json::array({c.element})));
        // Even the bare number 7 must produce a line. The assertion stops the test before lines[0]
        // would index an empty vector.
        ASSERT_EQ(model.lines.size(), 1u) << c.element;
        const ChatLine& line = model.lines[0];
        EXPECT_EQ(line.label, c.label) << c.element;
        EXPECT_EQ(line.colour, c.colour) << c.element;
        EXPECT_EQ(line.all_tag, c.all_tag) << c.element;
    }
}

TEST(InGameChatModel, StreamerModeAliasesSendersPerSideAndInsideTexts) {
    // The battle already knows Bob (Ally 1) and Dan (Enemy 1); the chat adds its own senders,
    // allies first, each side sorted without regard to case.
    const json status = {
        {"allies", {{{"name", "Me"}, {"is_self", true}}, {{"name", "Bob"}}}},
        {"enemies", {{{"name", "Dan"}}}},
    };
    // The first text mentions amy before she has spoken, so the numbering has to cover the whole
    // chat before any text is rewritten. New allies sort as amy, Flip, zed and become Ally 2, 3
    // and 4; a case-sensitive sort would put Flip first. Eve is the only new enemy name and
    // becomes Enemy 2.
    const json chat = json::array({
        message(0, "zed", "amy, cap C", false, "ZZ"),
        message(-1, "Me", "ok zed", false, "OWN"),
        message(1, "Eve", "Flip is bad", true, "EV"),
        message(0, "Bob", "hi"),
        message(0, "amy", "on it"),
        message(1, "Flip", "gl"),  // on both sides: the ally numbering comes first
        message(0, "Flip", "?"),
        message(0, "zed", "again"),
        message(1, "", "anonymous"),
    });
    const StreamerMask battle = streamer_mask_from_battle(true, status);
    const ChatViewModel model = model_of("a", ready_chat(chat), battle);
    std::vector<std::string> labels;
    std::vector<std::string> texts;
    for (const ChatLine& line : model.lines) {
        labels.push_back(line.label);
        texts.push_back(line.text);
    }
    // The user's own line keeps its name and clan tag, while an aliased sender loses the tag:
    // "[ZZ] zed" becomes "Ally 4". A sender with no name gets no alias.
    EXPECT_EQ(labels, (std::vector<std::string>{"Ally 4:", "[OWN] Me:", "Enemy 2:", "Ally 1:",
                                                "Ally 2:", "Ally 3:", "Ally 3:", "Ally 4:", ":"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Ally 2, cap C", "ok Ally 4", "Ally 3 is bad", "hi",
                                               "on it", "gl", "?", "again", "anonymous"}));

    // With streamer mode off nothing is masked.
    const ChatViewModel plain =
        model_of("a", ready_chat(chat), streamer_mask_from_battle(false, status));
    EXPECT_EQ(plain.lines[0].label, "[ZZ] zed:");
    EXPECT_EQ(plain.lines[0].text, "amy, cap C");
}

// The body drawn in a plain window, as the modal frame holds it.
struct ChatBody {
    // Declared first, so it is constructed before the other members and destroyed after them.
    HeadlessImGui gui{800, 700};
    RecordingWindow window;
    bool close = false;
    // Separate from the display size above, so a test can narrow the area the body sees without
    // resizing the display.
    Rect screen = Rect::from_size(ImVec2(0, 0), ImVec2(800, 700));
    ReplayChat chat;
    // Must not be empty, or the body would be in the NoReplay state whatever the chat holds.
    std::string file = "a.wowsreplay";

    void draw() {
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        // Auto-resize lets the window follow the body's size, which the height check further down
        // relies on. Without saved settings no stored layout can influence the result.
        ImGui::Begin("chat", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_AlwaysAutoResize);
        chat_window_body(520, screen, "In-game chat", close, chat, file, StreamerMask{}, window);
        ImGui::End();
    }
};

TEST(InGameChatBody, TitleCloseButtonAndMessages) {
    ChatBody body;
    body.chat = chat_of(ready_chat(json::array({
        message(1, "Kuro", "100% %s %n — no format", true),
        message(0, "Ann", "ok"),
    })));
    PaintRecorder recorder;
    // Several frames are needed because the scroll areas use sizes measured in an earlier frame.
    body.gui.frames(3, [&] { body.draw(); });
    const PaintRecord* title = recorder.find_text("In-game chat");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->family, FontFamily::Semibold);
    EXPECT_EQ(title->size, 18.0f);
    const PaintRecord* text = recorder.find_text("100% %s %n — no format");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->colour, rgb(0xeef2f6));
    EXPECT_EQ(text->size, 12.5f);
    const PaintRecord* all = recorder.find_text("ALL");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->colour, rgb(0x7e8c9a));
    const PaintRecord* sender = recorder.find_text("Kuro:");
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->colour, kRed);
    EXPECT_EQ(sender->family, FontFamily::Semibold);
    // Tag, sender and text must follow each other from left to right without overlapping.
    EXPECT_LT(all->rect.right(), sender->rect.left());
    EXPECT_LT(sender->rect.right(), text->rect.left());

    // The close button ends the 520-wide title row and only sets the flag.
    const auto close = recorder.widget_rect("close_button");
    ASSERT_TRUE(close);
    EXPECT_FLOAT_EQ(close->right() - title->rect.left(), 520);
    EXPECT_FALSE(body.close);
    // The body is drawn again during the click, since an ImGui button reacts only in frames that
    // submit it.
    body.gui.click(close->centre().x, close->centre().y, [&] { body.draw(); });
    EXPECT_TRUE(body.close);

    // The scroll areas shrink to the two lines once measured, and ask for the frames that takes.
    EXPECT_FALSE(body.window.requests().empty());
    EXPECT_LT(ImGui::FindWindowByName("chat")->Size.y, 160.0f);
}

TEST(InGameChatBody, NarrowScreenAndLoadingRow) {
    ChatBody body;
    // The display stays 800 wide, so the result shows that the limit comes from this rectangle:
    // 500 − 80 = 420, which is less than the requested 520.
    body.screen = Rect::from_size(ImVec2(0, 0), ImVec2(500, 700));
    body.chat = chat_of(json{{"loading", true}});
    PaintRecorder recorder;
    body.gui.frames(2, [&] { body.draw(); });
    const PaintRecord* title = recorder.find_text("In-game chat");
    const auto close = recorder.widget_rect("close_button");
    ASSERT_TRUE(title && close);
    EXPECT_FLOAT_EQ(close->right() - title->rect.left(), 420);  // screen width − 80
    const PaintRecord* parsing = recorder.find_text("Parsing chat from the replay…");
    ASSERT_NE(parsing, nullptr);
    EXPECT_EQ(parsing->size, 12.0f);
    // A polyline carries no text to search for, so the spinner is recognised by its colour and its
    // place left of the notice.
    bool spinner = false;
    for (const PaintRecord& r : recorder.of_kind(PaintKind::Polyline))
        spinner |= r.colour == rgb(0xe23d4d) && r.rect.right() < parsing->rect.left();
    EXPECT_TRUE(spinner);
    // The spinner keeps frames coming while the chat loads.
    EXPECT_FALSE(body.window.requests().empty());
}

TEST(InGameChatBody, AFailedReadShowsTheServiceText) {
    ChatBody body;
    // The percent signs must come out literally, which fails if the service text is ever used as a
    // format string.
    body.chat = chat_of(ready_chat(json::array(), "Upload failed: 50% of %s"));
    PaintRecorder recorder;
    body.gui.frames(3, [&] { body.draw(); });
    const PaintRecord* error = recorder.find_text("Upload failed: 50% of %s");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->colour, rgb(0x7e8c9a));
    EXPECT_EQ(error->size, 12.0f);
}

}  // namespace
}  // namespace tidebell::ui
