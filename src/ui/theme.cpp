/*
 * Holds the dark theme's values and copies those the toolkit has a place for into its style. The
 * theme is built once and shared read-only, so views drawing their own widgets use the same
 * colours as the installed style. Installing starts from the toolkit's dark defaults, converts
 * them to premultiplied alpha, lays the theme over them and replaces the current style in one
 * assignment. Shadows, expansion, the `open` visuals and the hyperlink, warning and error colours
 * are not carried over; code that needs them reads dark_theme().
 */
#include "ui/theme.hpp"

#include <imgui.h>

#include "ui/widgets.hpp"

namespace tidebell::ui {

namespace {

Theme make_dark_theme() {
    // Fields not set here, such as the spacing and the menu corner radius, keep the defaults of
    // their declaration.
    Theme t;
    t.text = rgb(0xeef2f6);
    // The values in order are fill, background stroke, foreground stroke, corner radius and
    // expansion; the order of the struct's fields must not change without these lines.
    t.noninteractive = {rgb(0x151e2b), {1.0f, rgb(0x1b2532)}, {1.0f, rgb(0xb4c0cc)}, 10, 0};
    t.inactive = {rgb(0x1e2a3a), {1.0f, rgb(0x273545)}, {1.0f, rgb(0xb4c0cc)}, 10, 0};
    t.hovered = {rgb(0x28374a), {1.0f, rgb(0x3b4c60)}, {1.0f, rgb(0xeef2f6)}, 10, 1};
    t.active = {palette::kAccent * 0.3f, {1.0f, palette::kAccent}, {1.0f, rgb(0xeef2f6)}, 10, 1};
    t.open = {rgb(0x1b1b1b), {1.0f, rgb(0x3c3c3c)}, {1.0f, rgb(0xd2d2d2)}, 10, 0};
    t.selection_fill = palette::kAccent * 0.3f;
    t.selection_stroke = {1.0f, palette::kAccent};
    t.hyperlink = palette::kAccent;
    t.faint_background = rgb(0x243344);
    t.extreme_background = rgb(0x05080d);
    t.window_corner_radius = 13;
    t.window_shadow = {ImVec2(0, 7), 27, 0, palette::kBlack * (80.0f / 255.0f)};
    t.window_fill = rgb(0x151e2b);
    t.window_stroke = {1.0f, rgb(0x273545)};
    t.panel_fill = rgb(0x090d14);
    t.popup_shadow = {ImVec2(0, 3), 11, 0, palette::kBlack * (48.0f / 255.0f)};
    t.warning_text = rgb(0xff8f00);
    t.error_text = rgb(0xff0000);
    t.code_background = rgb(0x404040);
    return t;
}

// Only scales bytes to 0–1, so 51 becomes 0.2. Alpha is not multiplied in, which means a
// translucent theme colour must already be premultiplied.
ImVec4 vec(Colour c) {
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// The toolkit's own defaults are straight alpha; the renderer blends premultiplied.
ImVec4 premultiply(ImVec4 c) {
    // Half-transparent white (1, 1, 1, 0.5) becomes (0.5, 0.5, 0.5, 0.5); opaque colours do not
    // change.
    return ImVec4(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
}

}  // namespace

TextStyleFont text_style_font(NamedTextStyle style) {
    switch (style) {
        case NamedTextStyle::Heading:
            return {FontFamily::Semibold, 18.0f};
        case NamedTextStyle::Body:
            return {FontFamily::Proportional, 13.0f};
        case NamedTextStyle::Button:
            return {FontFamily::Proportional, 13.0f};
        case NamedTextStyle::Small:
            return {FontFamily::Proportional, 11.0f};
        case NamedTextStyle::Monospace:
            return {FontFamily::Monospace, 12.0f};
    }
    // Reached only for a value outside the enumerators, which then looks like Body. Leaving out a
    // default case lets compilers warn when a new style is not handled.
    return {FontFamily::Proportional, 13.0f};
}

const Theme& dark_theme() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const Theme theme = make_dark_theme();
    return theme;
}

void install_theme() {
    const Theme& t = dark_theme();
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    // This must run before the theme's colours are written, or the translucent ones would be
    // multiplied by alpha twice and come out too dark. Colours not assigned below keep these
    // converted defaults.
    for (ImVec4& colour : style.Colors)
        colour = premultiply(colour);

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = vec(t.text);
    c[ImGuiCol_WindowBg] = vec(t.window_fill);
    // Fully transparent, so a child region shows the window's fill behind it.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = vec(t.window_fill);
    c[ImGuiCol_Border] = vec(t.window_stroke.colour);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    // The same colour in all three states: a text field does not change its background when
    // hovered or active.
    c[ImGuiCol_FrameBg] = vec(t.extreme_background);
    c[ImGuiCol_FrameBgHovered] = vec(t.extreme_background);
    c[ImGuiCol_FrameBgActive] = vec(t.extreme_background);
    c[ImGuiCol_TitleBg] = vec(t.panel_fill);
    c[ImGuiCol_TitleBgActive] = vec(t.panel_fill);
    c[ImGuiCol_TitleBgCollapsed] = vec(t.panel_fill);
    c[ImGuiCol_MenuBarBg] = vec(t.panel_fill);
    c[ImGuiCol_ScrollbarBg] = vec(t.extreme_background);
    c[ImGuiCol_ScrollbarGrab] = vec(t.inactive.fill);
    c[ImGuiCol_ScrollbarGrabHovered] = vec(t.hovered.fill);
    c[ImGuiCol_ScrollbarGrabActive] = vec(t.active.fill);
    c[ImGuiCol_CheckMark] = vec(t.text);
    c[ImGuiCol_SliderGrab] = vec(t.inactive.foreground_stroke.colour);
    c[ImGuiCol_SliderGrabActive] = vec(t.active.background_stroke.colour);
    c[ImGuiCol_Button] = vec(t.inactive.fill);
    c[ImGuiCol_ButtonHovered] = vec(t.hovered.fill);
    c[ImGuiCol_ButtonActive] = vec(t.active.fill);
    c[ImGuiCol_Header] = vec(t.selection_fill);
    c[ImGuiCol_HeaderHovered] = vec(t.hovered.fill);
    c[ImGuiCol_HeaderActive] = vec(t.active.fill);
    c[ImGuiCol_Separator] = vec(t.noninteractive.background_stroke.colour);
    c[ImGuiCol_SeparatorHovered] = vec(t.hovered.background_stroke.colour);
    c[ImGuiCol_SeparatorActive] = vec(t.active.background_stroke.colour);
    c[ImGuiCol_Tab] = vec(t.inactive.fill);
    c[ImGuiCol_TabHovered] = vec(t.hovered.fill);
    c[ImGuiCol_TabActive] = vec(t.active.fill);
    c[ImGuiCol_TabUnfocused] = vec(t.inactive.fill);
    c[ImGuiCol_TabUnfocusedActive] = vec(t.active.fill);
    c[ImGuiCol_TableHeaderBg] = vec(t.inactive.fill);
    c[ImGuiCol_TableBorderStrong] = vec(t.window_stroke.colour);
    c[ImGuiCol_TableBorderLight] = vec(t.noninteractive.background_stroke.colour);
    // Plain rows stay transparent and only alternate ones are tinted, in tables that ask for row
    // backgrounds.
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = vec(t.faint_background);
    c[ImGuiCol_TextSelectedBg] = vec(t.selection_fill);

    style.WindowRounding = t.window_corner_radius;
    style.ChildRounding = t.window_corner_radius;
    style.PopupRounding = t.menu_corner_radius;
    // The toolkit has one rounding for all states of a frame, so the inactive one stands for them;
    // the states all use 10 at present, so nothing is lost.
    style.FrameRounding = t.inactive.corner_radius;
    style.GrabRounding = t.inactive.corner_radius;
    style.TabRounding = t.inactive.corner_radius;
    style.ScrollbarRounding = t.inactive.corner_radius;
    style.WindowBorderSize = t.window_stroke.width;
    style.PopupBorderSize = t.window_stroke.width;
    style.FrameBorderSize = t.inactive.background_stroke.width;
    style.ItemSpacing = ImVec2(t.item_spacing_x, t.item_spacing_y);
    // Padding applies on both sides: a 13-point line in a button gives a height of 13 + 2 × 8 =
    // 29.
    style.FramePadding = ImVec2(t.button_padding_x, t.button_padding_y);
    style.WindowPadding = ImVec2(t.window_margin, t.window_margin);
    // The toolkit's size covers the whole track, so the margin counts twice: 8 + 2 × 4 = 16.
    style.ScrollbarSize = t.scroll_bar_width + 2 * t.scroll_bar_inner_margin;
    // Replaces the whole style, so a toolkit context must be current, and earlier changes such as
    // size scaling are lost and have to be made again afterwards.
    ImGui::GetStyle() = style;
}

}  // namespace tidebell::ui
