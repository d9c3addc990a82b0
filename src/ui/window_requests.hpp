// What the application asks of its native window, and what the window tells the application
// about one frame's input. The GLFW window implements the requests; tests use a recording fake.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tidebell::ui {

// The keys the views react to. Letters and digits are the keys' unshifted meaning.
enum class Key : std::uint8_t {
    Other,
    Escape,
    Enter,
    Tab,
    Space,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Slash,
    Minus,
    Equals,
    Comma,
    Period,
};

struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

// One key pressed during the frame. A handler that acts on it sets `consumed`, so that a
// later handler of the same frame leaves it alone.
struct KeyEvent {
    Key key = Key::Other;
    KeyModifiers modifiers;
    bool consumed = false;
};

// The input of one frame, as the window collected it before the frame runs.
struct FrameInput {
    double input_time = 0.0;        // seconds since the window started
    bool close_requested = false;   // the user asked the window to close (title bar, WM)
    std::vector<KeyEvent> keys;     // keys pressed since the last frame, in order
    bool wants_text_input = false;  // a text field has the keyboard
    float viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;  // points
};

// Requests to the native window. Every method may be called from the UI thread; the two
// repaint requests also from any other thread.
class WindowRequests;

// How a background job asks for a repaint once its work ends, however long after the window that
// handed it out went away: the job keeps the relay, the window closes it in its destructor, and a
// closed relay drops the request. Closing waits for a request under way.
class RepaintRelay {
  public:
    explicit RepaintRelay(WindowRequests& window) : window_(&window) {}
    void request_repaint();  // any thread
    void close();

  private:
    std::mutex mutex_;
    WindowRequests* window_;
};

class WindowRequests {
  public:
    WindowRequests() : relay_(std::make_shared<RepaintRelay>(*this)) {}
    // Every window calls close_repaint_relay() first in its own destructor, before what its
    // requests use is gone; this one only catches a window that has no such members.
    virtual ~WindowRequests() { close_repaint_relay(); }
    WindowRequests(const WindowRequests&) = delete;
    WindowRequests& operator=(const WindowRequests&) = delete;

    // The relay background jobs keep instead of the window itself.
    std::shared_ptr<RepaintRelay> repaint_relay() const { return relay_; }

    virtual void start_moving() = 0;  // begin moving the window with the pointer
    virtual void minimise() = 0;
    virtual void set_maximised(bool maximised) = 0;
    virtual bool is_maximised() const = 0;
    virtual void close() = 0;
    virtual void cancel_close() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void focus() = 0;

    // Draws a new frame as soon as possible, or after `seconds`, even without input.
    virtual void request_repaint() = 0;
    virtual void request_repaint_after(double seconds) = 0;

    // Puts a text, or a PNG image, on the clipboard. Returns an error text, empty on success.
    virtual std::string set_clipboard_text(const std::string& text) = 0;
    virtual std::string set_clipboard_png(const std::vector<std::uint8_t>& png) = 0;

  protected:
    void close_repaint_relay() { relay_->close(); }

  private:
    std::shared_ptr<RepaintRelay> relay_;
};

inline void RepaintRelay::request_repaint() {
    std::lock_guard lock(mutex_);
    if (window_ != nullptr) window_->request_repaint();
}

inline void RepaintRelay::close() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
}

}  // namespace tidebell::ui
