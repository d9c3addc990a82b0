// The window's dark theme: text styles, spacing and the visuals of every widget state, kept as
// values the views and the chrome read, and installed as the toolkit's style.
#pragma once

#include "ui/colour.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"

namespace tidebell::ui {

// The five text styles of the toolkit style, each a family and a size in points.
enum class NamedTextStyle { Heading, Body, Button, Small, Monospace };

struct TextStyleFont {
    FontFamily family;
    float size_points;
};

TextStyleFont text_style_font(NamedTextStyle style);

struct Stroke {
    float width = 1.0f;
    Colour colour;
};

// The look of one widget state.
struct WidgetVisuals {
    Colour fill;  // the fill and the weak fill
    Stroke background_stroke;
    Stroke foreground_stroke;
    float corner_radius = 10;
    float expansion = 0;  // how far the widget grows in this state
};

struct Theme {
    Colour text;
    WidgetVisuals noninteractive;
    WidgetVisuals inactive;
    WidgetVisuals hovered;
    WidgetVisuals active;
    WidgetVisuals open;
    Colour selection_fill;
    Stroke selection_stroke;
    Colour hyperlink;
    Colour faint_background;
    Colour extreme_background;
    float window_corner_radius = 13;
    Shadow window_shadow;
    Colour window_fill;
    Stroke window_stroke;
    Colour panel_fill;
    Shadow popup_shadow;
    float menu_corner_radius = 6;
    Colour warning_text;
    Colour error_text;
    Colour code_background;
    // Spacing, in points.
    float item_spacing_x = 9, item_spacing_y = 9;
    float button_padding_x = 13, button_padding_y = 8;
    float window_margin = 16;
    float menu_margin = 8;
    float scroll_bar_width = 8;
    float scroll_bar_inner_margin = 4;
};

// The dark theme's values.
const Theme& dark_theme();

// Installs the theme as the style of the current toolkit context: visuals mapped onto the
// toolkit's colours (premultiplied), radii, spacing. Text fields and scroll tracks take the
// extreme background.
void install_theme();

}  // namespace tidebell::ui
