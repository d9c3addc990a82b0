// Sections: repaint schedule and presenting, the window session (GLFW, toolkit, fonts, theme,
// renderer), window requests (X11 move, clipboard image), the frame loop, off-screen frames.
#include "ui/window.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/tray.hpp"
#include "core/crash_log.hpp"
#include "core/failure.hpp"
#include "core/free_memory.hpp"
#include "ui/fonts.hpp"
#include "ui/icon_downloads.hpp"
#include "ui/renderer.hpp"
#include "ui/textures.hpp"
#include "ui/theme.hpp"
#include "ui/x11_window_move.hpp"

extern char** environ;

namespace tidebell::ui {

namespace {

// Frames drawn in a row while the toolkit holds a new window back; it needs one.
constexpr int kMaxHeldBackFrames = 3;

// How often the loop hands freed memory back to the system before it sleeps.
constexpr double kTrimInterval = 2.0;

// Frames drawn only because a repaint was asked for come at most this often.
constexpr double kMinFrameInterval = 1.0 / 60.0;
// The window background behind the toolkit's panels.
constexpr float kClearColour[3] = {0.035f, 0.051f, 0.078f};  // #090d14

}  // namespace

// --- Repaint schedule and presenting -------------------------------------------------------------

bool RepaintSchedule::request_at(double when) {
    std::lock_guard lock(mutex_);
    if (earliest_ && !(when < *earliest_)) return false;
    earliest_ = when;
    return true;
}

std::optional<double> RepaintSchedule::next() const {
    std::lock_guard lock(mutex_);
    return earliest_;
}

bool RepaintSchedule::take_due(double now) {
    std::lock_guard lock(mutex_);
    if (!earliest_ || *earliest_ > now) return false;
    earliest_.reset();
    return true;
}

std::optional<double> idle_wait(const std::optional<double>& next_repaint, double now,
                                double earliest_frame) {
    if (!next_repaint) return std::nullopt;
    const double when = std::max(*next_repaint, earliest_frame);
    return std::max(0.0, when - now);
}

bool toolkit_settling() {
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) return false;
    // Only windows of their own count: a child window scrolled out of its parent's view stays
    // hidden for as long as it is out of view.
    for (const ImGuiWindow* window : context->Windows)
        if (window->Active && window->Hidden && !(window->Flags & ImGuiWindowFlags_ChildWindow))
            return true;
    return false;
}

bool should_present(std::uint64_t fingerprint, const std::optional<std::uint64_t>& last_presented,
                    bool exposed_or_resized) {
    return exposed_or_resized || !last_presented || *last_presented != fingerprint;
}

namespace {

// --- The window session
// ---------------------------------------------------------------------------

constexpr const char* kGlslVersion = "#version 130";

std::string& glfw_error_text() {
    static std::string text;
    return text;
}

void on_glfw_error(int code, const char* description) {
    glfw_error_text() = "window toolkit error " + std::to_string(code) + ": " +
                        (description != nullptr ? description : "unknown");
}

std::string last_glfw_error(const char* fallback) {
    std::string text = glfw_error_text();
    return text.empty() ? std::string(fallback) : text;
}

// The window's scale: its zoom factor and the monitor's content scale. UI thread only.
struct WindowScale {
    float zoom = 1.0f;
    float content_scale = 1.0f;
    float pixels_per_point() const { return zoom * content_scale; }
};

WindowScale& window_scale() {
    static WindowScale scale;
    return scale;
}

// What made the next frame one that must reach the screen (set by GLFW callbacks).
struct Exposure {
    bool exposed = true;
};

Exposure& exposure() {
    static Exposure state;
    return state;
}

void on_refresh(GLFWwindow* /*window*/) {
    exposure().exposed = true;
}

void on_framebuffer_size(GLFWwindow* /*window*/, int /*width*/, int /*height*/) {
    exposure().exposed = true;
}

void on_content_scale(GLFWwindow* /*window*/, float x, float /*y*/) {
    window_scale().content_scale = x > 0.0f ? x : 1.0f;
    set_pixels_per_point(window_scale().pixels_per_point());
    exposure().exposed = true;
}

// One GLFW window with its toolkit context, fonts, theme and renderer; torn down in reverse.
class WindowSession {
  public:
    WindowSession() = default;
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    std::string open(const WindowOptions& options, bool use_content_scale) {
        glfwSetErrorCallback(on_glfw_error);
        glfw_error_text().clear();
        if (glfwInit() != GLFW_TRUE) return last_glfw_error("cannot initialise the window toolkit");
        glfw_ready_ = true;

        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
        glfwWindowHint(GLFW_DECORATED, options.decorated ? GLFW_TRUE : GLFW_FALSE);
        glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
        glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
        glfwWindowHint(GLFW_DEPTH_BITS, 0);
        glfwWindowHint(GLFW_STENCIL_BITS, 0);
        glfwWindowHint(GLFW_SAMPLES, 0);
        glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
        glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());

        const int width = std::max(1, static_cast<int>(options.inner_size.width));
        const int height = std::max(1, static_cast<int>(options.inner_size.height));
        window_ = glfwCreateWindow(width, height, options.title.c_str(), nullptr, nullptr);
        if (window_ == nullptr) return last_glfw_error("cannot create the window");

        glfwSetWindowSizeLimits(window_, static_cast<int>(options.min_size.width),
                                static_cast<int>(options.min_size.height), GLFW_DONT_CARE,
                                GLFW_DONT_CARE);
        auto icon_pixels = render_app_icon(options.icon_size);
        GLFWimage icon{options.icon_size, options.icon_size, icon_pixels.data()};
        glfwSetWindowIcon(window_, 1, &icon);

        if (options.minimized) glfwIconifyWindow(window_);
        glfwMakeContextCurrent(window_);
        glfwSwapInterval(1);

        IMGUI_CHECKVERSION();
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // nothing of the window is persisted
        io.LogFilename = nullptr;

        WindowScale& scale = window_scale();
        scale = WindowScale{};
        if (use_content_scale) {
            float x = 1.0f;
            float y = 1.0f;
            glfwGetWindowContentScale(window_, &x, &y);
            scale.content_scale = x > 0.0f ? x : 1.0f;
        }
        if (options.zoom) scale.zoom = *options.zoom;
        set_pixels_per_point(scale.pixels_per_point());
        if (options.toolkit_look) {
            install_fonts(FontSet{});  // the toolkit's built-in face
        } else {
            install_fonts();
            install_theme();
        }

        input_init(window_);
        input_ready_ = true;
        if (!renderer_init()) return "cannot start the OpenGL renderer";
        renderer_ready_ = true;
        set_texture_uploader(
            {renderer_create_texture, renderer_destroy_texture, renderer_update_texture});

        exposure() = Exposure{};
        glfwSetWindowRefreshCallback(window_, on_refresh);
        glfwSetFramebufferSizeCallback(window_, on_framebuffer_size);
        if (use_content_scale) glfwSetWindowContentScaleCallback(window_, on_content_scale);
        return {};
    }

    ~WindowSession() {
        if (renderer_ready_) {
            release_textures();
            set_texture_uploader({});
            renderer_shutdown();
        }
        if (input_ready_) input_shutdown();
        if (context_ != nullptr) {
            release_fonts();
            ImGui::DestroyContext(context_);
        }
        if (window_ != nullptr) glfwDestroyWindow(window_);
        if (glfw_ready_) glfwTerminate();
    }

    GLFWwindow* window() const { return window_; }

    // Runs the toolkit frame around `draw`. A failure inside `draw` is logged and the toolkit's
    // stack repaired, so the frame still ends and the loop goes on.
    void build_frame(const std::function<void()>& draw) {
        if (prepare_fonts()) renderer_upload_fonts();
        input_new_frame(pixels_per_point());
        ImGui::NewFrame();
        try {
            draw();
        } catch (...) {
            ImGui::ErrorCheckEndFrameRecover(nullptr);
            log_error("frame", failure_text(std::current_exception()));
        }
        ImGui::Render();
    }

    void render_frame() {
        int fb_width = 0;
        int fb_height = 0;
        glfwGetFramebufferSize(window_, &fb_width, &fb_height);
        glViewport(0, 0, fb_width, fb_height);
        glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer_render(ImGui::GetDrawData());
    }

  private:
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool glfw_ready_ = false;
    bool input_ready_ = false;
    bool renderer_ready_ = false;
};

// --- Window requests
// ------------------------------------------------------------------------------

// Writes all of `bytes` to `fd`. A reader that goes away gives an error, not SIGPIPE.
bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    sigset_t pipe_signal;
    sigset_t previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    std::size_t written = 0;
    bool ok = true;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (!ok) {
        const timespec no_wait{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);  // drop the SIGPIPE this thread caused
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

}  // namespace

std::string xclip_copy_png(const std::vector<std::uint8_t>& png) {
    if (png.empty()) return "cannot copy the image: it is empty";
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return "cannot copy the image: no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char arg0[] = "xclip";
    char arg1[] = "-selection";
    char arg2[] = "clipboard";
    char arg3[] = "-t";
    char arg4[] = "image/png";
    char arg5[] = "-i";
    char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[0]);
    if (spawned != 0) {
        ::close(pipe_fds[1]);
        return "cannot copy the image: xclip is not installed";
    }
    const bool written = write_all(pipe_fds[1], png);
    ::close(pipe_fds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "cannot copy the image: xclip failed";
    return {};
}

namespace {

// Window requests over GLFW. The repaint requests may come from any thread: they note the time
// in the shared schedule, and one from another thread that moves the next frame earlier wakes the
// event loop. The window's own thread reads the schedule before it sleeps, so waking the loop from
// there would only end that sleep at once: a frame asking for the next one would never let the
// loop sleep at all.
class GlfwWindowRequests final : public WindowRequests {
  public:
    GlfwWindowRequests(GLFWwindow* window, RepaintSchedule& schedule)
        : window_(window), schedule_(schedule), loop_thread_(std::this_thread::get_id()) {}
    ~GlfwWindowRequests() override { close_repaint_relay(); }

    void start_moving() override {
        x11_start_move(window_);
        input_release_mouse_buttons();
    }
    void minimise() override { glfwIconifyWindow(window_); }
    void set_maximised(bool maximised) override {
        if (maximised)
            glfwMaximizeWindow(window_);
        else
            glfwRestoreWindow(window_);
    }
    bool is_maximised() const override {
        return glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) == GLFW_TRUE;
    }
    void close() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
    void cancel_close() override { glfwSetWindowShouldClose(window_, GLFW_FALSE); }
    void show() override {
        glfwShowWindow(window_);
        if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE) glfwRestoreWindow(window_);
    }
    void hide() override { glfwHideWindow(window_); }
    void focus() override { glfwFocusWindow(window_); }
    void request_repaint() override { request_repaint_after(0.0); }
    void request_repaint_after(double seconds) override {
        if (!(seconds >= 0.0)) seconds = 0.0;
        const bool earlier = schedule_.request_at(glfwGetTime() + seconds);
        if (earlier && std::this_thread::get_id() != loop_thread_) glfwPostEmptyEvent();
    }
    std::string set_clipboard_text(const std::string& text) override {
        glfwSetClipboardString(window_, text.c_str());
        return {};
    }
    std::string set_clipboard_png(const std::vector<std::uint8_t>& png) override {
        return xclip_copy_png(png);
    }

  private:
    GLFWwindow* window_;
    RepaintSchedule& schedule_;
    std::thread::id loop_thread_;
};

FrameInput collect_input(GLFWwindow* window, double now) {
    FrameInput input;
    input.input_time = now;
    input.close_requested = glfwWindowShouldClose(window) == GLFW_TRUE;
    input.keys = input_take_keys();
    input.wants_text_input = ImGui::GetIO().WantTextInput;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    input.viewport_x = viewport->WorkPos.x;
    input.viewport_y = viewport->WorkPos.y;
    input.viewport_width = viewport->WorkSize.x;
    input.viewport_height = viewport->WorkSize.y;
    return input;
}

}  // namespace

void apply_zoom(float zoom) {
    if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
    window_scale().zoom = zoom;
    set_pixels_per_point(window_scale().pixels_per_point());
}

// --- The frame loop
// -------------------------------------------------------------------------------

std::string run_window(const WindowOptions& options, const ClientFactory& make_client,
                       const FirstFrame& first_frame) {
    WindowSession session;
    WindowOptions opened = options;
    if (first_frame) opened.toolkit_look = true;
    if (std::string error = session.open(opened, true); !error.empty()) return error;
    GLFWwindow* window = session.window();
    if (first_frame) {
        session.build_frame(first_frame);
        session.render_frame();
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    std::unique_ptr<FrameClient> client = make_client();
    RepaintSchedule schedule;
    GlfwWindowRequests requests(window, schedule);

    std::optional<std::uint64_t> last_presented;
    double last_frame_start = -1.0;
    // Frames still to draw before sleeping: a changed frame is followed by one more, so that
    // what the toolkit settles on a frame later reaches the screen.
    int settle_frames = 1;
    int held_back_frames = 0;
    double last_trim = glfwGetTime();
    while (true) {
        const double now = glfwGetTime();
        schedule.take_due(now);
        last_frame_start = now;
        int fb_width = 0;
        int fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        bool close_seen = false;
        session.build_frame([&] {
            FrameInput input = collect_input(window, now);
            close_seen = input.close_requested;
            FrameContext context{requests, input};
            client->frame(context);
        });
        release_idle_icon_textures();
        // A close asked for during this frame (the window's own close button, the tray's Quit)
        // is decided by the next frame's close handling, which may hide the window in the tray
        // instead: the loop ends only when a frame that saw the request let it stand.
        if (glfwWindowShouldClose(window) == GLFW_TRUE && close_seen) break;
        if (glfwWindowShouldClose(window) == GLFW_TRUE) settle_frames = std::max(settle_frames, 1);

        const std::uint64_t fingerprint = draw_data_fingerprint(ImGui::GetDrawData());
        const bool changed = !last_presented || *last_presented != fingerprint;
        if (fb_width > 0 && fb_height > 0 &&
            should_present(fingerprint, last_presented, exposure().exposed)) {
            exposure().exposed = false;
            session.render_frame();
            glfwSwapBuffers(window);
            last_presented = fingerprint;
        }
        // A window held back by the toolkit gets the frames it needs to appear, a few at most,
        // so that nothing the toolkit keeps hidden can keep the loop spinning.
        held_back_frames = toolkit_settling() ? held_back_frames + 1 : 0;
        if (changed || (held_back_frames > 0 && held_back_frames <= kMaxHeldBackFrames))
            settle_frames = std::max(settle_frames, 1);

        if (settle_frames > 0) {
            --settle_frames;
            glfwPollEvents();
            continue;
        }
        // Before sleeping, at most every kTrimInterval: the memory the frames and the workers
        // freed since goes back to the system instead of staying resident in the arenas.
        if (glfwGetTime() - last_trim >= kTrimInterval) {
            return_free_memory();
            last_trim = glfwGetTime();
        }
        // Sleep until input arrives or a repaint is due: an idle window costs no CPU.
        const auto wait =
            idle_wait(schedule.next(), glfwGetTime(), last_frame_start + kMinFrameInterval);
        if (!wait)
            glfwWaitEvents();
        else if (*wait > 0.0)
            glfwWaitEventsTimeout(*wait);
        else
            glfwPollEvents();
        settle_frames = 1;
    }
    return {};
}

// --- Off-screen frames
// ----------------------------------------------------------------------------

FrameCapture render_offscreen(int width, int height, int frames, const std::function<void()>& draw,
                              float zoom) {
    return render_offscreen(width, height, frames, {}, draw, zoom);
}

FrameCapture render_offscreen(int width, int height, int frames, const std::function<void()>& setup,
                              const std::function<void()>& draw, float zoom) {
    FrameCapture capture;
    WindowOptions options;
    options.title = "offscreen";
    options.app_id = "tidebell-agent-offscreen";
    options.inner_size = {static_cast<float>(width), static_cast<float>(height)};
    options.min_size = {1, 1};
    options.maximized = false;
    options.visible = false;
    options.zoom = zoom;
    WindowSession session;
    if (std::string error = session.open(options, false); !error.empty()) {
        capture.error = error;
        return capture;
    }
    if (setup) setup();
    for (int i = 0; i < std::max(1, frames); ++i) {
        session.build_frame(draw);
        session.render_frame();
    }
    glFinish();

    int fb_width = 0;
    int fb_height = 0;
    glfwGetFramebufferSize(session.window(), &fb_width, &fb_height);
    capture.width = fb_width;
    capture.height = fb_height;
    std::vector<std::uint8_t> flipped(static_cast<std::size_t>(fb_width) * fb_height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, fb_width, fb_height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    // OpenGL rows run bottom to top.
    capture.rgba.resize(flipped.size());
    const std::size_t row = static_cast<std::size_t>(fb_width) * 4;
    for (int y = 0; y < fb_height; ++y) {
        std::copy_n(flipped.begin() + static_cast<std::ptrdiff_t>(row * y), row,
                    capture.rgba.begin() + static_cast<std::ptrdiff_t>(row * (fb_height - 1 - y)));
    }
    return capture;
}

}  // namespace tidebell::ui
