// The "ingame_chat" view: the in-game chat window's body in plain windows, one per state: no
// replay, loading, messages (all-chat tags and the three sender colours), no messages, a failed
// read, and streamer mode. With --fixture FILE it draws one window from the file instead:
// {"file": replay name, "answer": the chat answer, "streamer_mode": bool, "battle": status}.
#include "ui/dialogs/ingame_chat.hpp"

#include <imgui.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "render_view.hpp"
#include "ui/status/streamer_names.hpp"

namespace tidebell::render_view {

namespace {

using nlohmann::json;

// Builds a list of chat states once, in the view's factory, and draws each in its own window on
// every frame. Built-in and fixture cases take the same path: the JSON answer is decoded by
// cached_replay_chat, then the streamer mask is made from the battle's players and that decoded
// chat. The frame closure shares ownership of the list and passes each case to chat_window_body.
// It doesn't test close, so a window stays in the picture whatever that flag holds.
struct ChatCase {
    std::string name;
    std::string file;
    ui::ReplayChat chat;
    ui::StreamerMask mask;
    bool close = false;
};

// The relation values used below agree with kBattle: -1 for Skipper_Me, the is_self row, 0 for the
// ally harbour_cat and 1 for the enemy Kuro_Shio.
json message(int relation, const char* name, const char* tag, const char* text, bool all) {
    return {
        {"relation", relation}, {"name", name}, {"clanTag", tag}, {"text", text}, {"isAll", all}};
}

// Tsunami_99 and lowtier_larry write in the chat but are absent here, so only the mask step that
// is given the chat can meet them.
const json kBattle = {
    {"allies", {{{"name", "Skipper_Me"}, {"is_self", true}}, {{"name", "harbour_cat"}}}},
    {"enemies", {{{"name", "Kuro_Shio"}}}},
};

// Two texts have other players' names inside them, which matters in streamer mode. The last text
// has a percent sign, which would go wrong if used as a format string, and the closing 7 is an
// entry that is not an object.
const json kMessages = {
    {"ready", true},
    {"error", ""},
    {"chat",
     {message(0, "harbour_cat", "SEAL", "gl hf", true),
      message(1, "Kuro_Shio", "KRN", "gl all, have fun", true),
      message(-1, "Skipper_Me", "TIDE", "I'll take A, harbour_cat go B please", false),
      message(0, "harbour_cat", "SEAL", "on it", false),
      message(1, "Tsunami_99", "", "report the CV lol", false),
      message(0, "lowtier_larry", "", "Kuro_Shio is spotted near C, focus him", false),
      message(1, "Kuro_Shio", "KRN", "gg wp — close one, 100% fun", true), json(7)}},
};

ChatCase make_case(std::string name, std::string file, const json& answer, bool streamer) {
    ChatCase c;
    c.name = std::move(name);
    c.file = std::move(file);
    // A new cache for each case, so none can get a result kept for another answer. The chat must
    // be decoded before the mask, which reads it.
    ui::ReplayChatCache cache;
    c.chat = ui::cached_replay_chat(cache, answer);
    c.mask = ui::chat_streamer_mask(ui::streamer_mask_from_battle(streamer, kBattle), c.chat);
    return c;
}

std::vector<ChatCase> built_in_cases() {
    std::vector<ChatCase> cases;
    // Differs from "messages" only in its empty file name; the answer still holds the whole chat.
    cases.push_back(make_case("no replay", "", kMessages, false));
    cases.push_back(make_case("loading", "a.wowsreplay",
                              {{"loading", true}, {"kind", "replay_chat"}, {"file", "a"}}, false));
    cases.push_back(make_case("messages", "a.wowsreplay", kMessages, false));
    cases.push_back(make_case("streamer mode", "a.wowsreplay", kMessages, true));
    cases.push_back(make_case("no messages", "a.wowsreplay",
                              {{"ready", true}, {"chat", json::array()}, {"error", ""}}, false));
    cases.push_back(make_case(
        "error", "a.wowsreplay",
        {{"ready", true}, {"chat", json::array()}, {"error", "Replay upload failed (HTTP 502)"}},
        false));
    return cases;
}

std::vector<ChatCase> fixture_cases(const std::string& path) {
    std::ifstream in(path);
    // With exceptions off, a missing or malformed file gives a discarded value. That is not an
    // object, and value() throws on anything else, hence the is_object tests; one case is still
    // returned, built from null JSON and defaults.
    const json fixture = json::parse(in, nullptr, false);
    const json battle = fixture.is_object() ? fixture.value("battle", json()) : json();
    ChatCase c;
    c.name = path;
    c.file = fixture.is_object() ? fixture.value("file", std::string()) : std::string();
    ui::ReplayChatCache cache;
    c.chat = ui::cached_replay_chat(cache,
                                    fixture.is_object() ? fixture.value("answer", json()) : json());
    const bool streamer = fixture.is_object() && fixture.value("streamer_mode", false);
    c.mask = ui::chat_streamer_mask(ui::streamer_mask_from_battle(streamer, battle), c.chat);
    return {c};
}

const ViewRegistration kInGameChat("ingame_chat", [](const RenderArgs& args) -> DrawFrame {
    auto cases = std::make_shared<std::vector<ChatCase>>(
        args.fixture.empty() ? built_in_cases() : fixture_cases(args.fixture));
    auto window = std::make_shared<StillWindow>();
    return [cases, window] {
        const ImGuiViewport& viewport = *ImGui::GetMainViewport();
        const ui::Rect screen = ui::Rect::from_size(viewport.Pos, viewport.Size);
        // Windows flow down in columns of the body's width and its margins.
        constexpr float kColumn = 520.0f + 2 * 16.0f + 20.0f;
        ImVec2 at(viewport.Pos.x + 20.0f, viewport.Pos.y + 20.0f);
        float column_bottom = at.y;
        for (std::size_t i = 0; i < cases->size(); ++i) {
            ChatCase& c = (*cases)[i];
            // Set on every frame, because auto-sized windows may change height between frames and
            // those below must follow.
            ImGui::SetNextWindowPos(at);
            const std::string id = "##chat" + std::to_string(i);
            ImGui::Begin(id.c_str(), nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_AlwaysAutoResize);
            ui::chat_window_body(520.0f, screen, "In-game chat", c.close, c.chat, c.file, c.mask,
                                 *window);
            // Must be read before End, while this window is still the current one.
            const float height = ImGui::GetWindowHeight();
            ImGui::End();
            column_bottom = at.y + height + 20.0f;
            at.y = column_bottom;
            // Tested after placing a window, so one may itself cross the 60 % mark. In a viewport
            // 1000 high at the origin, windows 300 high start at y 20 and 340; the next would
            // start at 660, past 600, so it goes to x 20 + 572 = 592, y 20.
            if (at.y > viewport.Pos.y + viewport.Size.y * 0.6f) {
                at.x += kColumn;
                at.y = viewport.Pos.y + 20.0f;
            }
        }
    };
});

}  // namespace

}  // namespace tidebell::render_view
