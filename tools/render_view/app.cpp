// The "app" view: one frame of the application object on fake commands, its battle status read
// from --fixture (a status JSON), drawn at --time seconds after construction (below 1.6 s the
// start-up splash shows). TIDEBELL_VIEW and the other switches choose the view as in the program.
// "app-share-prompt": the same with the data-sharing prompt open, as after a first real battle.
#include "ui/app.hpp"

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands/toast_list.hpp"
#include "core/version.hpp"
#include "render_view.hpp"
#include "support/neutral_commands.hpp"
#include "ui/window.hpp"

namespace tidebell::render_view {

namespace {

nlohmann::json fixture_status(const std::string& path) {
    if (path.empty()) return {{"active", false}, {"message", "Looking for World of Warships..."}};
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

struct AppView {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    ToastList toasts{[this] { return now; }};
    AppCommands commands = tidebell::testing::neutral_app_commands();
    ui::MainApp app;
    StillWindow window;
    ui::FrameInput input;
};

DrawFrame app_picture(const RenderArgs& args, bool share_prompt) {
    auto view = std::make_shared<AppView>();
    const nlohmann::json status = fixture_status(args.fixture);
    AppCommands& c = view->commands;
    // The commands live inside the view, so they refer to it without owning it.
    AppView* self = view.get();
    c.shell.now = [self] { return self->now; };
    c.battle.get_state = [status](bool) { return status; };
    c.settings.get_wg_auth_status = [] { return nlohmann::json{{"signed_in", false}}; };
    c.shell.current_toasts = [self] { return current_toasts(self->toasts); };
    c.shell.push_toast = [self](ToastKind kind, const std::string& text,
                                std::chrono::nanoseconds life, std::optional<ToastAction> action) {
        push_toast(self->toasts, kind, text, life, std::move(action));
    };
    view->app = ui::build_app(kVersion, c, {"render_view"});
    view->app.state.dialogs.share_prompt_open = share_prompt;
    push_toast(view->toasts, ToastKind::PersonalBest, "New damage record: 214,880",
               kActionToastLifetime, ToastAction{ToastAction::Kind::OpenReport, "last.wowsreplay"});
    view->now += std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(args.time));
    view->input.input_time = args.time;
    return [view] {
        ui::FrameContext context{view->window, view->input};
        ui::app_update(view->app, view->commands, context);
    };
}

const ViewRegistration kApp("app", [](const RenderArgs& args) { return app_picture(args, false); });
const ViewRegistration kAppSharePrompt("app-share-prompt", [](const RenderArgs& args) {
    return app_picture(args, true);
});

}  // namespace

}  // namespace tidebell::render_view
