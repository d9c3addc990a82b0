#include "ui/x11_window_move.hpp"

// Its headers define macros (None, Bool, Status, Below …) that clash with ordinary names: this
// file keeps them to itself and compiles outside the unity batches. GLFW's two native accessors
// are declared here: its native header also wants the XRandR headers, which are not needed.
#include <X11/Xlib.h>
extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace tidebell::ui {

void x11_start_move(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const ::Window handle = glfwGetX11Window(window);
    if (display == nullptr || handle == 0) return;
    ::Window root = 0;
    ::Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, handle, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    XUngrabPointer(display, CurrentTime);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = handle;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = root_x;
    event.xclient.data.l[1] = root_y;
    event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    event.xclient.data.l[3] = 1;  // the primary button
    event.xclient.data.l[4] = 1;  // asked by a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

}  // namespace tidebell::ui
