// Adapted from the OpenGL 3 and GLFW backends of Dear ImGui 1.86 (MIT licence,
// copyright 2014-2021 Omar Cornut), as the libimgui-dev package ships their sources.
//
// What differs from the shipped backends:
// - Colours are premultiplied: blending is ONE, ONE_MINUS_SRC_ALPHA; the font atlas is one
//   channel sampled as premultiplied white; vertices of alpha 0 (the toolkit's anti-aliased
//   fringes, which keep their colour) become transparent black so they add no light.
// - Desktop OpenGL 3 only, the window's sole user of its context: no state backup.
// - The frame is laid out in points: display size = framebuffer / pixels-per-point, the mouse
//   converted the same way.
// - Key presses are also kept for the application's own shortcuts.
//
// Sections: renderer, draw-data fingerprint, input.
#include "ui/renderer.hpp"

#define GL_GLEXT_PROTOTYPES
#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <array>
#include <cfloat>
#include <string_view>

#include "core/crash_log.hpp"
#include "core/fnv1a.hpp"

namespace tidebell::ui {

namespace {

// --- Renderer -----------------------------------------------------------------------------------

constexpr const char* kVertexShader = R"(#version 130
uniform mat4 ProjMtx;
in vec2 Position;
in vec2 UV;
in vec4 Color;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
    Frag_UV = UV;
    Frag_Color = Color.a > 0.0 ? Color : vec4(0.0);
    gl_Position = ProjMtx * vec4(Position.xy, 0.0, 1.0);
}
)";

// The atlas has data in the red channel alone, so red is copied to all four channels. A texel of
// 0.5 under the colour (0.2, 0.4, 0.6, 1.0) gives (0.1, 0.2, 0.3, 0.5), which is already
// premultiplied for the blend function.
constexpr const char* kFragmentShader = R"(#version 130
uniform sampler2D Texture;
uniform bool SingleChannel;
in vec2 Frag_UV;
in vec4 Frag_Color;
out vec4 Out_Color;
void main() {
    vec4 texel = texture(Texture, Frag_UV.st);
    if (SingleChannel) texel = vec4(texel.r);
    Out_Color = Frag_Color * texel;
}
)";

// The GL names and shader locations shared by the renderer functions. A name of 0 means not
// created, which `renderer_shutdown` and `renderer_upload_fonts` both test for.
struct RendererState {
    GLuint program = 0;
    GLint texture_location = -1;
    GLint single_channel_location = -1;
    GLint projection_location = -1;
    GLuint position_location = 0;
    GLuint uv_location = 0;
    GLuint colour_location = 0;
    GLuint vertex_buffer = 0;
    GLuint index_buffer = 0;
    GLuint font_texture = 0;
};

RendererState& renderer() {
    static RendererState state;
    return state;
}

// Compiles one shader stage. On failure it logs the driver's message, led by `what`, and leaves
// the shader object for the caller to delete.
bool compile(GLuint shader, const char* source, const char* what) {
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return true;
    // Zero-filled, so it reads as an empty string if the driver writes no message; a long message
    // is cut to 1023 characters.
    std::array<char, 1024> log{};
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    log_error("renderer", std::string(what) + " shader: " + log.data());
    return false;
}

// Sets everything a draw depends on except the scissor box, the texture and the single-channel
// flag, which change per command. `renderer_render` calls it at the start and again when a draw
// list asks for a reset, since a callback may have changed any of this.
void setup_render_state(const ImDrawData* draw_data, int fb_width, int fb_height, GLuint vao) {
    const RendererState& r = renderer();
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fb_width, fb_height);
    const float left = draw_data->DisplayPos.x;
    const float right = draw_data->DisplayPos.x + draw_data->DisplaySize.x;
    const float top = draw_data->DisplayPos.y;
    const float bottom = draw_data->DisplayPos.y + draw_data->DisplaySize.y;
    // Each inner row is one column of the matrix, as GL stores them. It maps the display rectangle
    // to -1..1 with y pointing up: at position 0,0 and size 800 by 600, x = 800 gives 800 * 2/800
    // - 1 = 1, y = 0 gives 1 and y = 600 gives -1.
    const float projection[4][4] = {
        {2.0f / (right - left), 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f / (top - bottom), 0.0f, 0.0f},
        {0.0f, 0.0f, -1.0f, 0.0f},
        {(right + left) / (left - right), (top + bottom) / (bottom - top), 0.0f, 1.0f},
    };
    glUseProgram(r.program);
    glUniform1i(r.texture_location, 0);
    glUniformMatrix4fv(r.projection_location, 1, GL_FALSE, &projection[0][0]);
    // The vertex array must be bound first: it stores the index buffer binding and the attribute
    // set-up made below. Each attribute pointer also takes the array buffer bound at the time of
    // its call.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, r.vertex_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.index_buffer);
    glEnableVertexAttribArray(r.position_location);
    glEnableVertexAttribArray(r.uv_location);
    glEnableVertexAttribArray(r.colour_location);
    glVertexAttribPointer(r.position_location, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<GLvoid*>(IM_OFFSETOF(ImDrawVert, pos)));
    glVertexAttribPointer(r.uv_location, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<GLvoid*>(IM_OFFSETOF(ImDrawVert, uv)));
    // The four colour bytes are normalised, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(r.colour_location, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<GLvoid*>(IM_OFFSETOF(ImDrawVert, col)));
}

}  // namespace

// Needs a current GL context and a toolkit context. When it returns false after a failed link, the
// program object stays in the state for `renderer_shutdown` to delete.
bool renderer_init() {
    RendererState& r = renderer();
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "tidebell_opengl3";
    // Tells the toolkit it may put more than 65535 vertices in a list that uses 16-bit indices.
    // This holds only because `renderer_render` adds each command's `VtxOffset` when drawing.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;

    GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    // The fragment shader is not compiled when the vertex shader fails, so one error is logged at
    // most.
    const bool ok =
        compile(vertex, kVertexShader, "vertex") && compile(fragment, kFragmentShader, "fragment");
    if (ok) {
        r.program = glCreateProgram();
        glAttachShader(r.program, vertex);
        glAttachShader(r.program, fragment);
        glLinkProgram(r.program);
        // A deleted shader lives on while it is attached to a program. Detaching first lets the
        // two deletes below free them at once; the linked program no longer needs them.
        glDetachShader(r.program, vertex);
        glDetachShader(r.program, fragment);
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!ok) return false;
    GLint linked = 0;
    glGetProgramiv(r.program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        log_error("renderer", "the shader program does not link");
        return false;
    }
    // Locations exist only after a successful link, and the names must match the shader sources
    // above letter for letter.
    r.texture_location = glGetUniformLocation(r.program, "Texture");
    r.single_channel_location = glGetUniformLocation(r.program, "SingleChannel");
    r.projection_location = glGetUniformLocation(r.program, "ProjMtx");
    r.position_location = static_cast<GLuint>(glGetAttribLocation(r.program, "Position"));
    r.uv_location = static_cast<GLuint>(glGetAttribLocation(r.program, "UV"));
    r.colour_location = static_cast<GLuint>(glGetAttribLocation(r.program, "Color"));
    glGenBuffers(1, &r.vertex_buffer);
    glGenBuffers(1, &r.index_buffer);
    // The font atlas is uploaded before the first frame (the window asks `prepare_fonts`).
    return true;
}

// Must run while the GL context is still current, or the deletes have nothing to act on. The
// toolkit's context may already be gone, hence the check before touching its IO.
void renderer_shutdown() {
    RendererState& r = renderer();
    if (r.vertex_buffer != 0) glDeleteBuffers(1, &r.vertex_buffer);
    if (r.index_buffer != 0) glDeleteBuffers(1, &r.index_buffer);
    if (r.program != 0) glDeleteProgram(r.program);
    if (r.font_texture != 0) glDeleteTextures(1, &r.font_texture);
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::GetIO().Fonts->SetTexID(nullptr);
        ImGui::GetIO().BackendRendererName = nullptr;
    }
    // With every name back at 0, a second call deletes nothing and `renderer_init` can start
    // afresh.
    r = RendererState{};
}

// Can be called again after the fonts are rebuilt: the texture name is kept and its storage
// replaced, so the atlas may change size while its texture id stays the same.
void renderer_upload_fonts() {
    RendererState& r = renderer();
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    if (r.font_texture == 0) glGenTextures(1, &r.font_texture);
    glBindTexture(GL_TEXTURE_2D, r.font_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are tightly packed at one byte per pixel. With GL's default alignment of 4, a row 5
    // pixels wide would be read as 8 bytes and the glyphs would come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    // The GL name travels through the draw commands as a pointer-sized id. `renderer_render` casts
    // it back and compares it with `font_texture` to choose single-channel sampling.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(r.font_texture)));
    // The atlas is on the GPU now; the toolkit keeps only the glyph tables.
    io.Fonts->ClearTexData();
}

// Draws the lists in order, and the commands of each list in order, because later shapes blend
// over earlier ones. It uploads a list's vertices and indices first, then issues one draw per
// command with its own clip rectangle and texture.
void renderer_render(const ImDrawData* draw_data) {
    const int fb_width = static_cast<int>(draw_data->DisplaySize.x * draw_data->FramebufferScale.x);
    const int fb_height =
        static_cast<int>(draw_data->DisplaySize.y * draw_data->FramebufferScale.y);
    // Nothing can be drawn into an empty framebuffer, as when the window is minimised; this
    // returns before any GL object is made.
    if (fb_width <= 0 || fb_height <= 0) return;
    RendererState& r = renderer();
    glActiveTexture(GL_TEXTURE0);
    // This vertex array lives for one call. A reset callback sets up the same one again, and it is
    // deleted at the end.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    setup_render_state(draw_data, fb_width, fb_height, vao);

    const ImVec2 clip_offset = draw_data->DisplayPos;
    const ImVec2 clip_scale = draw_data->FramebufferScale;
    // The capacities only grow during a call: lists of 4000, 1000 and 6000 vertex bytes allocate
    // 4000, 4000 and 6000. A small list after a large one thus asks for the same size again.
    GLsizeiptr vertex_capacity = 0;
    GLsizeiptr index_capacity = 0;
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList* list = draw_data->CmdLists[n];
        const auto vertex_bytes = static_cast<GLsizeiptr>(list->VtxBuffer.Size) *
                                  static_cast<GLsizeiptr>(sizeof(ImDrawVert));
        const auto index_bytes = static_cast<GLsizeiptr>(list->IdxBuffer.Size) *
                                 static_cast<GLsizeiptr>(sizeof(ImDrawIdx));
        // Orphan the buffers each list: the driver need not wait for the previous draw.
        vertex_capacity = std::max(vertex_capacity, vertex_bytes);
        index_capacity = std::max(index_capacity, index_bytes);
        glBufferData(GL_ARRAY_BUFFER, vertex_capacity, nullptr, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, index_capacity, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertex_bytes, list->VtxBuffer.Data);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, index_bytes, list->IdxBuffer.Data);
        for (int i = 0; i < list->CmdBuffer.Size; ++i) {
            const ImDrawCmd& cmd = list->CmdBuffer[i];
            // A callback command carries no geometry of its own. The reset value is a marker and
            // not a real function, so it must be compared before anything is called.
            if (cmd.UserCallback != nullptr) {
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
                    setup_render_state(draw_data, fb_width, fb_height, vao);
                else
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            // Clip rectangles are in points and become framebuffer pixels here. With offset 0,0
            // and scale 2, a clip from (10, 20) to (110, 70) becomes (20, 40) to (220, 140).
            const ImVec2 clip_min((cmd.ClipRect.x - clip_offset.x) * clip_scale.x,
                                  (cmd.ClipRect.y - clip_offset.y) * clip_scale.y);
            const ImVec2 clip_max((cmd.ClipRect.z - clip_offset.x) * clip_scale.x,
                                  (cmd.ClipRect.w - clip_offset.y) * clip_scale.y);
            // An empty clip shows nothing, and a negative width or height would be an error to
            // `glScissor`.
            if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) continue;
            // GL counts the scissor box from the bottom-left corner. In a framebuffer 600 pixels
            // high, the clip (20, 40) to (220, 140) gives x = 20, y = 600 - 140 = 460, width 200
            // and height 100.
            glScissor(static_cast<int>(clip_min.x), static_cast<int>(fb_height - clip_max.y),
                      static_cast<int>(clip_max.x - clip_min.x),
                      static_cast<int>(clip_max.y - clip_min.y));
            const auto texture =
                static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
            glBindTexture(GL_TEXTURE_2D, texture);
            // Set for each draw, since text and images can alternate within one list.
            glUniform1i(r.single_channel_location, texture == r.font_texture ? 1 : 0);
            // The toolkit counts `IdxOffset` in indices while GL wants bytes: offset 300 with
            // 2-byte indices is byte 600 of the bound index buffer. `VtxOffset` is added to every
            // index by the base-vertex form of the call.
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(
                                         cmd.IdxOffset * sizeof(ImDrawIdx))),
                                     static_cast<GLint>(cmd.VtxOffset));
        }
    }
    glDeleteVertexArrays(1, &vao);
    // Left on, the scissor test would limit a later clear to the last command's clip rectangle.
    glDisable(GL_SCISSOR_TEST);
}

// Returns 0 for null pixels or an empty size; GL never hands out 0 as a texture name. `rgba` must
// hold width * height * 4 bytes, so 64 by 32 needs 8192. The blending expects premultiplied
// pixels: red at half alpha is (128, 0, 0, 128). The caller frees the result with
// `renderer_destroy_texture`.
std::uintptr_t renderer_create_texture(const std::uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || width <= 0 || height <= 0) return 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter expects mipmaps. None are uploaded, so without this line the
    // texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Without clamping, linear filtering at an edge would mix in pixels from the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return texture;
}

// Replaces the pixels under the same id, so draw code holding it needs no change. The size may
// differ from before; the filters and wrapping set at creation stay. Unusable arguments return
// false and leave the texture as it was.
bool renderer_update_texture(std::uintptr_t texture, const std::uint8_t* rgba, int width,
                             int height) {
    if (texture == 0 || rgba == nullptr || width <= 0 || height <= 0) return false;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

// An id of 0 is ignored. Destroy a texture only once no draw data still to be rendered names it,
// because `renderer_render` binds whatever id a command carries.
void renderer_destroy_texture(std::uintptr_t texture) {
    const auto name = static_cast<GLuint>(texture);
    if (name != 0) glDeleteTextures(1, &name);
}

// --- Draw-data fingerprint
// ------------------------------------------------------------------------

std::uint64_t draw_data_fingerprint(const ImDrawData* draw_data) {
    // Views the raw bytes without copying them. The explicit size matters: binary data contains
    // zero bytes, which would end a plain C string early.
    auto bytes = [](const void* data, std::size_t size) {
        return std::string_view(static_cast<const char*>(data), size);
    };
    std::uint64_t hash = fnv1a64("");
    // Null draw data gives the starting hash unchanged.
    if (draw_data == nullptr) return hash;
    hash = fnv1a64_update(hash, bytes(&draw_data->DisplayPos, sizeof(ImVec2)));
    hash = fnv1a64_update(hash, bytes(&draw_data->DisplaySize, sizeof(ImVec2)));
    hash = fnv1a64_update(hash, bytes(&draw_data->FramebufferScale, sizeof(ImVec2)));
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        const ImDrawList* list = draw_data->CmdLists[n];
        // Vertices are hashed as raw memory, so a tiny change in position or colour changes the
        // input to the hash. The toolkit's default vertex layout has no padding that could hold
        // stray bytes.
        hash = fnv1a64_update(
            hash, bytes(list->VtxBuffer.Data,
                        sizeof(ImDrawVert) * static_cast<std::size_t>(list->VtxBuffer.Size)));
        hash = fnv1a64_update(
            hash, bytes(list->IdxBuffer.Data,
                        sizeof(ImDrawIdx) * static_cast<std::size_t>(list->IdxBuffer.Size)));
        // Fields are hashed one by one, not the whole struct, which also holds callback pointers.
        // A command that differs only in its callback or the callback's data therefore gives the
        // same hash.
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            hash = fnv1a64_update(hash, bytes(&cmd.ClipRect, sizeof(ImVec4)));
            // Only the id counts here. New pixels put into an existing texture by
            // `renderer_update_texture` or `renderer_upload_fonts` do not change the fingerprint
            // by themselves.
            const ImTextureID texture = cmd.TextureId;
            hash = fnv1a64_update(hash, bytes(&texture, sizeof(texture)));
            hash = fnv1a64_update(hash, bytes(&cmd.VtxOffset, sizeof(cmd.VtxOffset)));
            hash = fnv1a64_update(hash, bytes(&cmd.IdxOffset, sizeof(cmd.IdxOffset)));
            hash = fnv1a64_update(hash, bytes(&cmd.ElemCount, sizeof(cmd.ElemCount)));
        }
    }
    return hash;
}

// --- Input
// ------------------------------------------------------------------------------------------

namespace {

// What the GLFW callbacks collect between frames, and what `input_new_frame` needs to turn it into
// toolkit input. The `previous_` handlers are those in place before `input_init`; each callback
// passes its event on to them first.
struct InputState {
    GLFWwindow* window = nullptr;
    // The clock at the last `input_new_frame`; 0 before the first one.
    double time = 0.0;
    bool mouse_inside = false;
    // Set by a press and cleared once `update_mouse` has reported it.
    std::array<bool, ImGuiMouseButton_COUNT> just_pressed{};
    // While set, a button reads as up even if it is physically held; the next press clears it.
    std::array<bool, ImGuiMouseButton_COUNT> released_by_move{};
    // Shapes that were not created stay null, and `update_cursor` shows the arrow for them.
    std::array<GLFWcursor*, ImGuiMouseCursor_COUNT> cursors{};
    // Presses and repeats in the order they came, until `input_take_keys` takes them.
    std::vector<KeyEvent> keys;
    GLFWwindowfocusfun previous_focus = nullptr;
    GLFWcursorenterfun previous_enter = nullptr;
    GLFWmousebuttonfun previous_button = nullptr;
    GLFWscrollfun previous_scroll = nullptr;
    GLFWkeyfun previous_key = nullptr;
    GLFWcharfun previous_char = nullptr;
};

InputState& input() {
    static InputState state;
    return state;
}

// The range cases rely on `Key` listing letters, digits and function keys in unbroken order, as
// GLFW does: `GLFW_KEY_C` is 2 past `GLFW_KEY_A`, so it becomes `Key::A` + 2. Keypad digits,
// Enter, divide and subtract map to the same keys as their main-keyboard twins, so shortcuts
// cannot tell them apart.
Key key_from_glfw(int key) {
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (key - GLFW_KEY_A));
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (key - GLFW_KEY_0));
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (key - GLFW_KEY_KP_0));
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (key - GLFW_KEY_F1));
    switch (key) {
        case GLFW_KEY_ESCAPE:
            return Key::Escape;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return Key::Enter;
        case GLFW_KEY_TAB:
            return Key::Tab;
        case GLFW_KEY_SPACE:
            return Key::Space;
        case GLFW_KEY_BACKSPACE:
            return Key::Backspace;
        case GLFW_KEY_DELETE:
            return Key::Delete;
        case GLFW_KEY_LEFT:
            return Key::Left;
        case GLFW_KEY_RIGHT:
            return Key::Right;
        case GLFW_KEY_UP:
            return Key::Up;
        case GLFW_KEY_DOWN:
            return Key::Down;
        case GLFW_KEY_HOME:
            return Key::Home;
        case GLFW_KEY_END:
            return Key::End;
        case GLFW_KEY_PAGE_UP:
            return Key::PageUp;
        case GLFW_KEY_PAGE_DOWN:
            return Key::PageDown;
        case GLFW_KEY_SLASH:
        case GLFW_KEY_KP_DIVIDE:
            return Key::Slash;
        case GLFW_KEY_MINUS:
        case GLFW_KEY_KP_SUBTRACT:
            return Key::Minus;
        case GLFW_KEY_EQUAL:
            return Key::Equals;
        case GLFW_KEY_COMMA:
            return Key::Comma;
        case GLFW_KEY_PERIOD:
            return Key::Period;
        default:
            // Also reached by `GLFW_KEY_UNKNOWN`, so an unmapped press is still queued, as
            // `Other`.
            return Key::Other;
    }
}

// Records presses only; `update_mouse` polls GLFW to learn whether a button is still held.
void on_mouse_button(GLFWwindow* window, int button, int action, int mods) {
    InputState& in = input();
    if (in.previous_button != nullptr) in.previous_button(window, button, action, mods);
    // GLFW can report more buttons than the toolkit has slots for.
    if (button < 0 || button >= ImGuiMouseButton_COUNT) return;
    if (action == GLFW_PRESS) {
        in.just_pressed[static_cast<std::size_t>(button)] = true;
        in.released_by_move[static_cast<std::size_t>(button)] = false;
    }
}

void on_scroll(GLFWwindow* window, double x, double y) {
    InputState& in = input();
    if (in.previous_scroll != nullptr) in.previous_scroll(window, x, y);
    ImGuiIO& io = ImGui::GetIO();
    // Added up, not assigned, because several scroll events can arrive before one frame; the
    // toolkit zeroes both at the end of the frame.
    io.MouseWheelH += static_cast<float>(x);
    io.MouseWheel += static_cast<float>(y);
}

void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    InputState& in = input();
    if (in.previous_key != nullptr) in.previous_key(window, key, scancode, action, mods);
    ImGuiIO& io = ImGui::GetIO();
    // The unknown key is -1 and fails this check. A repeat changes nothing here, since the key is
    // already down.
    if (key >= 0 && key < IM_ARRAYSIZE(io.KeysDown)) {
        if (action == GLFW_PRESS) io.KeysDown[key] = true;
        if (action == GLFW_RELEASE) io.KeysDown[key] = false;
    }
    // Derived from both sides of the keyboard: releasing the left Ctrl while the right one is held
    // keeps `KeyCtrl` true.
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
    // Repeats are queued too, so a held key triggers a shortcut again and again. The modifiers
    // come from the event itself and so match the moment of the press, even if they are released
    // before the frame reads the queue.
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        KeyEvent event;
        event.key = key_from_glfw(key);
        event.modifiers.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
        event.modifiers.shift = (mods & GLFW_MOD_SHIFT) != 0;
        event.modifiers.alt = (mods & GLFW_MOD_ALT) != 0;
        event.modifiers.super = (mods & GLFW_MOD_SUPER) != 0;
        in.keys.push_back(event);
    }
}

void on_focus(GLFWwindow* window, int focused) {
    InputState& in = input();
    if (in.previous_focus != nullptr) in.previous_focus(window, focused);
    ImGui::GetIO().AddFocusEvent(focused != 0);
}

void on_cursor_enter(GLFWwindow* window, int entered) {
    InputState& in = input();
    if (in.previous_enter != nullptr) in.previous_enter(window, entered);
    in.mouse_inside = entered != 0;
}

// Text arrives here with the keyboard layout already applied, separately from `on_key`, which sees
// only physical keys.
void on_char(GLFWwindow* window, unsigned int c) {
    InputState& in = input();
    if (in.previous_char != nullptr) in.previous_char(window, c);
    ImGui::GetIO().AddInputCharacter(c);
}

// `window` is the `ClipboardUserData` set in `input_init`. GLFW owns the returned string, so it
// must not be freed here, and it is null when the clipboard holds no text.
const char* get_clipboard(void* window) {
    return glfwGetClipboardString(static_cast<GLFWwindow*>(window));
}

void set_clipboard(void* window, const char* text) {
    glfwSetClipboardString(static_cast<GLFWwindow*>(window), text);
}

void update_mouse(float pixels_per_point) {
    InputState& in = input();
    ImGuiIO& io = ImGui::GetIO();
    // A press shorter than one frame still counts as held for that frame.
    for (int i = 0; i < ImGuiMouseButton_COUNT; ++i) {
        const auto b = static_cast<std::size_t>(i);
        // GLFW still reports a held button after `input_release_mouse_buttons`; the flag overrides
        // that until `on_mouse_button` sees a new press.
        const bool held = glfwGetMouseButton(in.window, i) == GLFW_PRESS && !in.released_by_move[b];
        io.MouseDown[i] = in.just_pressed[b] || held;
        in.just_pressed[b] = false;
    }
    // The toolkit's value for no mouse, kept when the pointer is outside and the window lacks
    // focus. A focused window goes on tracking the pointer beyond its edges, so a drag can leave
    // the window.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    const bool focused = glfwGetWindowAttrib(in.window, GLFW_FOCUSED) != 0;
    if (!in.mouse_inside && !focused) return;
    double x = 0;
    double y = 0;
    glfwGetCursorPos(in.window, &x, &y);
    int width = 0;
    int height = 0;
    int fb_width = 0;
    int fb_height = 0;
    glfwGetWindowSize(in.window, &width, &height);
    glfwGetFramebufferSize(in.window, &fb_width, &fb_height);
    // GLFW gives the cursor in window units, which need not be pixels. They are scaled to
    // framebuffer pixels, then to points: with a window and framebuffer both 800 wide and 1.25
    // pixels per point, x = 100 becomes 80. A size of 0 falls back to 1.0 and avoids dividing by
    // zero.
    const double scale_x = width > 0 ? static_cast<double>(fb_width) / width : 1.0;
    const double scale_y = height > 0 ? static_cast<double>(fb_height) / height : 1.0;
    io.MousePos = ImVec2(static_cast<float>(x * scale_x / pixels_per_point),
                         static_cast<float>(y * scale_y / pixels_per_point));
}

// Applies the shape the last built frame asked for, so it has to run before the toolkit starts a
// new frame and resets that choice.
void update_cursor() {
    InputState& in = input();
    ImGuiIO& io = ImGui::GetIO();
    if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) != 0) return;
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    if (cursor == ImGuiMouseCursor_None || io.MouseDrawCursor) {
        glfwSetInputMode(in.window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        return;
    }
    GLFWcursor* shape = in.cursors[static_cast<std::size_t>(cursor)];
    // Shapes without a cursor of their own, such as the diagonal resizes, show the arrow. If that
    // is null as well, GLFW shows its default cursor.
    glfwSetCursor(in.window, shape != nullptr ? shape : in.cursors[ImGuiMouseCursor_Arrow]);
    glfwSetInputMode(in.window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}

}  // namespace

// Needs a toolkit context and a live window. Calling it again without `input_shutdown` between
// would store these callbacks as their own predecessors, and the first event would recurse without
// end.
void input_init(GLFWwindow* window) {
    InputState& in = input();
    in = InputState{};
    in.window = window;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformName = "tidebell_glfw";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    // The toolkit looks up its named keys in `KeysDown` through this map, which is why `on_key`
    // can index that array by GLFW key codes.
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
    io.SetClipboardTextFn = set_clipboard;
    io.GetClipboardTextFn = get_clipboard;
    io.ClipboardUserData = window;

    // Missing cursor shapes are normal on X11: keep GLFW from reporting them as errors.
    GLFWerrorfun previous_error = glfwSetErrorCallback(nullptr);
    in.cursors[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
    in.cursors[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    in.cursors[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
    in.cursors[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    in.cursors[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    // Put back right away, so that later GLFW errors are reported again.
    glfwSetErrorCallback(previous_error);

    // Each setter returns the handler it replaces; it is kept for passing events on and for
    // restoring in `input_shutdown`.
    in.previous_focus = glfwSetWindowFocusCallback(window, on_focus);
    in.previous_enter = glfwSetCursorEnterCallback(window, on_cursor_enter);
    in.previous_button = glfwSetMouseButtonCallback(window, on_mouse_button);
    in.previous_scroll = glfwSetScrollCallback(window, on_scroll);
    in.previous_key = glfwSetKeyCallback(window, on_key);
    in.previous_char = glfwSetCharCallback(window, on_char);
}

// Does nothing unless `input_init` has run since the last shutdown. It must come before the window
// is destroyed, as the callbacks are restored on it.
void input_shutdown() {
    InputState& in = input();
    if (in.window == nullptr) return;
    glfwSetWindowFocusCallback(in.window, in.previous_focus);
    glfwSetCursorEnterCallback(in.window, in.previous_enter);
    glfwSetMouseButtonCallback(in.window, in.previous_button);
    glfwSetScrollCallback(in.window, in.previous_scroll);
    glfwSetKeyCallback(in.window, in.previous_key);
    glfwSetCharCallback(in.window, in.previous_char);
    for (GLFWcursor* cursor : in.cursors) {
        if (cursor != nullptr) glfwDestroyCursor(cursor);
    }
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendPlatformName = nullptr;
        io.ClipboardUserData = nullptr;
    }
    in = InputState{};
}

// Call it once per frame, after GLFW has delivered its events and before the toolkit's new frame.
// `pixels_per_point` must be above 0, as sizes and the mouse position are divided by it.
void input_new_frame(float pixels_per_point) {
    InputState& in = input();
    ImGuiIO& io = ImGui::GetIO();
    int fb_width = 0;
    int fb_height = 0;
    glfwGetFramebufferSize(in.window, &fb_width, &fb_height);
    // A framebuffer 1920 pixels wide at 1.5 pixels per point is laid out as 1280 points;
    // `renderer_render` multiplies by the same scale to get back to pixels.
    io.DisplaySize = ImVec2(static_cast<float>(fb_width) / pixels_per_point,
                            static_cast<float>(fb_height) / pixels_per_point);
    io.DisplayFramebufferScale = ImVec2(pixels_per_point, pixels_per_point);
    const double now = glfwGetTime();
    // The toolkit needs a positive time step, so the first frame, or a clock that has not
    // advanced, counts as a sixtieth of a second.
    io.DeltaTime =
        in.time > 0.0 && now > in.time ? static_cast<float>(now - in.time) : 1.0f / 60.0f;
    in.time = now;
    update_mouse(pixels_per_point);
    update_cursor();
}

// The swap empties the queue, so each key press is handed out once, oldest first.
std::vector<KeyEvent> input_take_keys() {
    std::vector<KeyEvent> keys;
    keys.swap(input().keys);
    return keys;
}

// Makes every button read as up until it is pressed anew, even if it stays physically held. A
// press not yet reported by `update_mouse` still counts for one frame.
void input_release_mouse_buttons() {
    input().released_by_move.fill(true);
}

}  // namespace tidebell::ui
