// The "update-popup" view: the update popup in its frame, centred, in one named state given as
// --fixture NAME: "offered" (notes and the last failure; the default), "offered-plain" (no
// notes, no failure), "installing-40" (downloading, 40 %), "installing-no-total" (downloading
// without a known size) and "verifying". The "share-prompt" view: the data-sharing prompt at
// the bottom of the window (state "open").
#include "ui/dialogs/update_popup.hpp"

#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "render_view.hpp"
#include "settings/settings_defaults.hpp"
#include "support/neutral_commands.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/dialogs/share_prompt.hpp"

namespace tidebell::render_view {

namespace {

using namespace ui;

// Several bullet lines in one string, so the popup has to lay out line breaks as well as text.
constexpr const char* kNotes =
    "• Faster roster loading when a battle starts\n"
    "• The CB ladder remembers your search between tabs\n"
    "• Fixes the player search missing clan tags with digits\n"
    "• Streamer mode now also masks names in battle chat";

// What the popup and the prompt need between frames. It is shared by both views and, as the
// callbacks in bodies point into it, must not be moved once they are set.
struct PopupView {
    MainApp app;
    AppCommands commands = tidebell::testing::neutral_app_commands();
    StillWindow window;
    ModalBodies bodies;
};

// An empty name is treated like "offered". Every state carries an available update; the names
// differ in its notes, the last error and the install progress.
std::shared_ptr<PopupView> popup_view(const std::string& state) {
    auto view = std::make_shared<PopupView>();
    UpdateManifest manifest;
    manifest.version = "1.9.0";
    manifest.notes = kNotes;
    AppState& s = view->app.state;
    // The notes have to be cleared before the manifest is copied into the state below; a later
    // change would not reach the popup.
    if (state == "offered-plain") manifest.notes.clear();
    if (state == "offered" || state.empty())
        s.update.update_error = "Download failed: the build's checksum does not match the release.";
    s.update.available_update = manifest;
    // An install is shown by a progress slot that already holds one value. Nothing updates it
    // afterwards, so the picture stays at that step. The offer remains set beside it.
    if (state == "installing-40" || state == "installing-no-total" || state == "verifying") {
        UpdateProgress progress = make_slot<UpdateState>();
        if (state == "installing-40")
            progress->put(UpdateDownloading{16'800'000, 42'000'000});
        else if (state == "installing-no-total")
            progress->put(UpdateDownloading{16'800'000, std::nullopt});
        else
            progress->put(UpdateVerifying{});
        s.update.update_install = progress;
    } else if (state != "offered" && state != "offered-plain" && !state.empty()) {
        // An unknown name is reported and still drawn: the offer with its notes, but without the
        // error line.
        std::fprintf(stderr, "update-popup: unknown state \"%s\"\n", state.c_str());
    }
    // Pressing the update button in the picture gets a fresh, empty slot, so no download starts.
    view->commands.update.start_self_update = [](const UpdateManifest&) {
        return make_slot<UpdateState>();
    };
    // Holds a raw pointer so that the view does not own itself; the shared_ptr in the draw
    // callback keeps it alive.
    view->bodies.update_popup = [view = view.get()](Dialogs& dialogs, SelfUpdateState& update,
                                                    const std::optional<UpdateState>& status) {
        update_popup_body(dialogs, update, status, view->commands.update.start_self_update,
                          view->window);
    };
    // Set for both views, though each one draws just the body it needs.
    view->bodies.share_prompt = [view = view.get()](Dialogs& dialogs, SettingsMirror& prefs) {
        share_prompt_body(dialogs, prefs, view->commands);
    };
    return view;
}

const ViewRegistration kUpdatePopup("update-popup", [](const RenderArgs& args) -> DrawFrame {
    auto view = popup_view(args.fixture);
    return [view] { draw_update_popup(view->app.state, view->bodies); };
});

const ViewRegistration kSharePrompt("share-prompt", [](const RenderArgs& args) -> DrawFrame {
    if (!args.fixture.empty() && args.fixture != "open")
        std::fprintf(stderr, "share-prompt: unknown state \"%s\"\n", args.fixture.c_str());
    auto view = popup_view("offered");
    // The shared setup always adds an offer, so it is taken out again to leave the prompt as the
    // thing on show.
    view->app.state.update.available_update.reset();
    view->app.state.dialogs.share_prompt_open = true;
    // The prompt's body is given the commands, so the host name is put there, cut from the
    // built-in site URL.
    view->commands.shell.stats_site_host = std::string(built_in_host(kStatsSiteUrl));
    return [view] { draw_share_prompt(view->app.state, view->bodies); };
});

}  // namespace

}  // namespace tidebell::render_view
