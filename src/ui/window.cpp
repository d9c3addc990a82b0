#include "ui/window.hpp"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>

#include "app/tray.hpp"

namespace tidebell::ui {

namespace {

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

// One GLFW window with its ImGui context; torn down in reverse order.
class WindowSession {
  public:
    WindowSession() = default;
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    std::string open(const WindowOptions& options) {
        glfwSetErrorCallback(on_glfw_error);
        glfw_error_text().clear();
        if (glfwInit() != GLFW_TRUE) return last_glfw_error("cannot initialise the window toolkit");
        glfw_ready_ = true;

        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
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
        ImGui::GetIO().IniFilename = nullptr;  // nothing of the window is persisted
        ImGui::StyleColorsDark();
        if (!ImGui_ImplGlfw_InitForOpenGL(window_, true)) return "cannot start the GUI backend";
        glfw_backend_ = true;
        if (!ImGui_ImplOpenGL3_Init(kGlslVersion)) return "cannot start the OpenGL renderer";
        gl_backend_ = true;
        if (options.zoom) apply_zoom(*options.zoom);
        return {};
    }

    ~WindowSession() {
        if (gl_backend_) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_backend_) ImGui_ImplGlfw_Shutdown();
        if (context_ != nullptr) ImGui::DestroyContext(context_);
        if (window_ != nullptr) glfwDestroyWindow(window_);
        if (glfw_ready_) glfwTerminate();
    }

    GLFWwindow* window() const { return window_; }

    void draw_frame(const std::function<void()>& draw) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        draw();
        ImGui::Render();
        int fb_width = 0;
        int fb_height = 0;
        glfwGetFramebufferSize(window_, &fb_width, &fb_height);
        glViewport(0, 0, fb_width, fb_height);
        glClearColor(0.043f, 0.059f, 0.094f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }

  private:
    GLFWwindow* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool glfw_ready_ = false;
    bool glfw_backend_ = false;
    bool gl_backend_ = false;
};

// Window requests over GLFW. Repaint requests from other threads wake the event loop.
class GlfwWindowRequests final : public WindowRequests {
  public:
    explicit GlfwWindowRequests(GLFWwindow* window) : window_(window) {}

    void start_moving() override {}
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
    void show() override { glfwShowWindow(window_); }
    void hide() override { glfwHideWindow(window_); }
    void focus() override { glfwFocusWindow(window_); }
    void request_repaint() override { glfwPostEmptyEvent(); }
    void request_repaint_after(double /*seconds*/) override {}
    std::string set_clipboard_text(const std::string& text) override {
        glfwSetClipboardString(window_, text.c_str());
        return {};
    }
    std::string set_clipboard_png(const std::vector<std::uint8_t>& /*png*/) override {
        return "images cannot be copied yet";
    }

  private:
    GLFWwindow* window_;
};

}  // namespace

void apply_zoom(float zoom) {
    ImGuiIO& io = ImGui::GetIO();
    if (io.FontGlobalScale == zoom) return;
    ImGui::GetStyle().ScaleAllSizes(zoom / io.FontGlobalScale);
    io.FontGlobalScale = zoom;
}

std::string run_window(const WindowOptions& options, const ClientFactory& make_client) {
    WindowSession session;
    if (std::string error = session.open(options); !error.empty()) return error;
    std::unique_ptr<FrameClient> client = make_client();
    GlfwWindowRequests requests(session.window());

    while (glfwWindowShouldClose(session.window()) == GLFW_FALSE) {
        FrameInput input;
        input.input_time = glfwGetTime();
        FrameContext context{requests, input};
        session.draw_frame([&] { client->frame(context); });
        glfwSwapBuffers(session.window());
        // Sleep until input arrives or a repaint is due: an idle window costs no CPU.
        glfwWaitEventsTimeout(0.5);
    }
    return {};
}

FrameCapture render_offscreen(int width, int height, int frames,
                              const std::function<void()>& draw) {
    FrameCapture capture;
    WindowOptions options;
    options.title = "offscreen";
    options.app_id = "tidebell-agent-offscreen";
    options.inner_size = {static_cast<float>(width), static_cast<float>(height)};
    options.min_size = {1, 1};
    options.maximized = false;
    options.visible = false;
    WindowSession session;
    if (std::string error = session.open(options); !error.empty()) {
        capture.error = error;
        return capture;
    }
    for (int i = 0; i < std::max(1, frames); ++i)
        session.draw_frame(draw);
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
