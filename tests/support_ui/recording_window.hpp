// A window that records the requests made of it, for tests of the application's frame cycle.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ui/window_requests.hpp"

namespace tidebell::testing {

// Window requests go by name into one list, which keeps their order across kinds; delays and
// clipboard contents are stored apart, so a test can compare them as values. The lists and
// clipboard fields are read and written under the mutex.
class RecordingWindow final : public ui::WindowRequests {
  public:
    RecordingWindow() = default;
    // The body runs before the members are destroyed, so the relay closes while the mutex and the
    // list that request_repaint() uses still exist.
    ~RecordingWindow() override { close_repaint_relay(); }

    void start_moving() override { note("start_moving"); }
    void minimise() override { note("minimise"); }
    void set_maximised(bool maximised) override {
        maximised_ = maximised;
        note(maximised ? "maximise" : "restore");
    }
    bool is_maximised() const override { return maximised_; }
    void close() override { note("close"); }
    void cancel_close() override { note("cancel_close"); }
    void show() override { note("show"); }
    void hide() override { note("hide"); }
    void focus() override { note("focus"); }
    void request_repaint() override { note("repaint"); }
    void request_repaint_after(double seconds) override {
        std::lock_guard lock(mutex_);
        repaint_delays_.push_back(seconds);
    }
    std::string set_clipboard_text(const std::string& text) override {
        std::lock_guard lock(mutex_);
        clipboard_text_ = text;
        return {};
    }
    // The bytes are kept even when the answer is an error, so clipboard_png() shows what was
    // offered, not what succeeded.
    std::string set_clipboard_png(const std::vector<std::uint8_t>& png) override {
        std::lock_guard lock(mutex_);
        clipboard_png_ = png;
        return clipboard_png_error_;
    }
    // What the next image copies answer, as a desktop without a clipboard tool would.
    void fail_clipboard_png(std::string error) {
        std::lock_guard lock(mutex_);
        clipboard_png_error_ = std::move(error);
    }

    // Requests in the order they were made ("minimise", "show", "repaint", …).
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<double> repaint_delays() const {
        std::lock_guard lock(mutex_);
        return repaint_delays_;
    }
    std::string clipboard_text() const {
        std::lock_guard lock(mutex_);
        return clipboard_text_;
    }
    std::vector<std::uint8_t> clipboard_png() const {
        std::lock_guard lock(mutex_);
        return clipboard_png_;
    }
    // Forgets only the two logs: the maximised flag, the clipboard contents and the error set by
    // fail_clipboard_png() stay for later frames.
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
        repaint_delays_.clear();
    }

  private:
    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not hold it
    // already.
    void note(const char* request) {
        std::lock_guard lock(mutex_);
        requests_.emplace_back(request);
    }

    // Mutable because the const getters lock it while they copy.
    mutable std::mutex mutex_;
    bool maximised_ = false;
    std::vector<std::string> requests_;
    std::vector<double> repaint_delays_;
    std::string clipboard_text_;
    std::vector<std::uint8_t> clipboard_png_;
    std::string clipboard_png_error_;
};

}  // namespace tidebell::testing
