// The toolkit's two backends for our window, adapted from the GLFW and OpenGL 3 backends that
// ship with Dear ImGui: the renderer blends premultiplied alpha, and the input side lays the
// frame out in points (pixels per point = zoom × the monitor's content scale).
#pragma once

#include <cstdint>
#include <vector>

#include "ui/window_requests.hpp"

struct GLFWwindow;
struct ImDrawData;

namespace tidebell::ui {

// --- Renderer (OpenGL 3) ------------------------------------------------------------------------

// Creates the shader and buffers in the current OpenGL context. False when the context cannot
// compile the shader.
bool renderer_init();
void renderer_shutdown();

// Uploads the current context's font atlas (one channel, used as premultiplied white).
void renderer_upload_fonts();

// Draws the frame's draw data into the current framebuffer.
void renderer_render(const ImDrawData* draw_data);

// An RGBA texture from premultiplied pixels (rows top to bottom); 0 when it cannot be made.
std::uintptr_t renderer_create_texture(const std::uint8_t* rgba, int width, int height);
void renderer_destroy_texture(std::uintptr_t texture);
// Replaces the whole image of a texture made above, at any size; false when it cannot.
bool renderer_update_texture(std::uintptr_t texture, const std::uint8_t* rgba, int width,
                             int height);

// A fingerprint of everything the frame would draw: two frames with equal fingerprints paint
// the same pixels.
std::uint64_t draw_data_fingerprint(const ImDrawData* draw_data);

// --- Input (GLFW)
// ---------------------------------------------------------------------------------

// Installs the input callbacks on `window` (chaining any installed before) and the mouse cursors.
void input_init(GLFWwindow* window);
void input_shutdown();

// Sets the frame's display size in points, the framebuffer scale, the time step, the mouse in
// points and the cursor, before the toolkit's NewFrame.
void input_new_frame(float pixels_per_point);

// The keys pressed since the last call, in order (key repeats included).
std::vector<KeyEvent> input_take_keys();

// Forgets the mouse buttons held: the window manager took the pointer over (a window move) and
// their release never reaches the window.
void input_release_mouse_buttons();

}  // namespace tidebell::ui
