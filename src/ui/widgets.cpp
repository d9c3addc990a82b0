/*
 * Draws the window's reusable pieces with Dear ImGui: chips, buttons, tabs, cards, banners, a
 * folder input, table cells and title-bar glyphs. A typical piece measures its text, takes that
 * space at the cursor, senses the pointer over the rectangle and paints by hand through a Painter,
 * and what happened goes back to the caller in the same frame. Chips share one helper and text
 * buttons another, and the size functions use the same constants as the drawing code, so a caller
 * can centre or line up a piece before drawing it. Selection, input text, messages and sign-in
 * state belong to the caller.
 */
#include "ui/widgets.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "core/text_util.hpp"
#include "ui/state.hpp"
#include "ui/status/folder_answer.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {

namespace {

using namespace palette;

// The toolkit button's inner spacing and the 1 point a hovered or pressed button grows by.
const ImVec2 kButtonPadding(13.0f, 8.0f);
constexpr float kHoverGrowth = 1.0f;
constexpr float kChipHoverBrightness = 1.3f;

const Colour kFocusRing = kAccent * 0.6f;
constexpr Colour kChipHighlight = premultiplied(61, 61, 61, 12);

// A content box of 40 × 13 with the tinted chip's margins gives 54 × 17.
ImVec2 chip_size(const Margins& m, ImVec2 content) {
    return ImVec2(content.x + m.left + m.right, content.y + m.top + m.bottom);
}

// A chip: content inside margins, its backdrop painted beneath once the size is known.
Response chip(std::string_view id, const Margins& margins, float radius, Colour fill, Colour stroke,
              bool highlight, bool clickable, FunctionRef<void()> content) {
    // Filled inside the backdrop callback, because the outer rectangle is known only once the
    // content has been laid out. with_backdrop must therefore run the callback before it returns,
    // or the caller would get an empty Response.
    Response response;
    with_backdrop(margins, false, content, [&](const Painter& painter, const Rect& outer) {
        response = interact(outer, id, clickable);
        paint_chip_backdrop(painter, response, radius, fill, stroke, highlight);
    });
    return response;
}

// Shared by tinted_chip and tinted_chip_size; changing the margins in just one of them would make
// rows reserve the wrong space.
constexpr Margins kTintedChipMargins{7.0f, 7.0f, 2.0f, 2.0f};
// tinted_chip replaces this colour with its own. The size function can use the style unchanged,
// since colour does not affect the text's extent.
constexpr TextStyle kTintedChipText{FontFamily::Semibold, 10.5f, kBrightText};
constexpr Margins kStatusChipMargins{10.0f, 10.0f, 5.0f, 5.0f};
constexpr TextStyle kStatusChipText{FontFamily::Proportional, 11.0f, kBodyText};
constexpr float kStatusChipSpacing = 6.0f;

ImVec2 dot_and_label_size(float spacing, std::string_view text, const TextStyle& style) {
    const ImVec2 text_box = text_size(text, style);
    return ImVec2(8.0f + spacing + text_box.x, std::max(8.0f, text_box.y));
}

// A dot of radius 3.4 in the middle of an 8 × 8 square, then a label, centred on one line.
void dot_and_label(float spacing, Colour dot, std::string_view text, const TextStyle& style) {
    const ImVec2 text_box = text_size(text, style);
    // The row needs its height up front to centre the parts. This is the same maximum that
    // dot_and_label_size reports, so the two must change together.
    Row row(spacing, std::max(8.0f, text_box.y));
    row.place(ImVec2(8.0f, 8.0f));
    // Read after place, which positions the square. The Dummy then reserves the square in the
    // layout, because painting a disc does not move the cursor.
    const ImVec2 square = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(8.0f, 8.0f));
    Painter::window().disc(square + ImVec2(4.0f, 4.0f), 3.4f, dot);
    row.place(text_box);
    label(text, style);
    row.finish();
}

// What differs from one text button to another. The sizes are minimums: text plus padding may
// exceed them, and a look that leaves out min_width is as wide as its text needs.
struct ButtonLook {
    TextStyle text;
    Colour fill;
    Colour stroke;
    float stroke_width;
    float radius;
    float min_height;
    float min_width = 0.0f;
};

// For the secondary look, a text of 60 × 16 gives 86 × 32: the width is 60 plus twice 13, and 16
// plus twice 8 just meets the minimum height. A text 20 high gives a height of 36.
ImVec2 button_size(std::string_view text, const ButtonLook& look) {
    const ImVec2 box = text_size(text, look.text);
    return ImVec2(std::max(look.min_width, box.x + 2.0f * kButtonPadding.x),
                  std::max(look.min_height, box.y + 2.0f * kButtonPadding.y));
}

// The toolkit's button with the given look: text centred, growing by a point while hovered or
// pressed. `before_text` paints between the button's fill and its text. A disabled button
// senses nothing.
Response toolkit_button(
    std::string_view text, const ButtonLook& look,
    const std::function<void(const Painter&, const Response&)>& before_fill = nullptr,
    bool enabled = true) {
    const ImVec2 size = button_size(text, look);
    // Taken before ItemSize moves the cursor on. The layout gets the resting size, so the growth
    // on hover is paint alone and does not push neighbours aside.
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    ImGui::ItemSize(size);
    Response response = interact(rect, text, enabled);
    // Replaces whatever was sensed with a Response holding just the rectangle, so a disabled
    // button neither grows nor reports a click, while the caller can still place things by its
    // rectangle.
    if (!enabled) response = Response{rect};
    const Painter painter = Painter::window();
    // Runs before the fill, so what it paints lies underneath: it shows through a transparent
    // fill, as on an unselected tab, and is hidden by an opaque one.
    if (before_fill) before_fill(painter, response);
    const Rect shown = rect.expanded(response.hovered || response.pressed ? kHoverGrowth : 0.0f);
    painter.rect_filled(shown, look.fill, look.radius);
    painter.rect_stroke(shown, look.stroke, look.stroke_width, look.radius);
    painter.text(rect.centre(), text, look.text, ImVec2(0.5f, 0.5f));
    return response;
}

const ButtonLook kSecondaryButton{
    {FontFamily::Proportional, 13.0f, kBodyText}, kControlFill, kBorder, 1.0f, 9.0f, 32.0f};
const ButtonLook kPrimaryButton{{FontFamily::Semibold, 13.0f, kTextOnAccent},
                                kAccent,
                                premultiplied(0, 0, 0, 0),
                                0.0f,
                                9.0f,
                                32.0f};

// A label of `measured` laid out in a table cell: centred vertically in the row, left or right
// aligned. `inset`: room kept at the right of a right-aligned text.
Rect cell_label(std::string_view text, const TextStyle& style, bool right_aligned,
                const MeasuredText& measured, float inset = 0.0f) {
    const ImVec2 box = measured.size;
    // With 60 available, a text 40 wide and an inset of 2, the cursor moves 18 to the right. The
    // clamp to zero makes a text wider than the cell start at its left edge instead of reaching
    // into the previous column.
    if (right_aligned)
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                             std::max(0.0f, ImGui::GetContentRegionAvail().x - box.x - inset));
    if (const ImGuiTable* table = ImGui::GetCurrentTable(); table != nullptr) {
        // This is the minimum height asked for when the row was begun, not the height its cells
        // have grown to. With 30 and a text 16 high, the cursor moves down 7; a taller text stays
        // at the top, and outside a table the step is skipped.
        const float row_height = table->RowMinHeight;
        if (row_height > box.y)
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_height - box.y) * 0.5f);
    }
    // The label's rectangle is passed on so that header_cell can attach a tooltip to the text
    // itself.
    return label(text, style, measured);
}

// Measures the text at each call, for callers that keep no measurement of their own.
Rect cell_label(std::string_view text, const TextStyle& style, bool right_aligned,
                float inset = 0.0f) {
    return cell_label(text, style, right_aligned, measure_for_drawing(text, style), inset);
}

}  // namespace

// ---- Text styles ----

RichText strong_text(std::string_view text, float size) {
    // Copies the text, so the result stays valid after the caller's view has gone.
    return RichText{std::string(text), TextStyle{FontFamily::Semibold, size, kBrightText}};
}

RichText caption_text(std::string_view text) {
    return RichText{std::string(text), TextStyle{FontFamily::Semibold, 11.0f, kMutedText}};
}

// ---- Chips ----

void paint_chip_backdrop(const Painter& painter, const Response& response, float radius,
                         Colour fill, Colour stroke, bool highlight) {
    // Brightens fill and outline together; the highlight line and the focus ring keep their own
    // colours.
    const float brightness = response.hovered ? kChipHoverBrightness : 1.0f;
    const Rect& r = response.rect;
    painter.rect_filled(r, fill * brightness, radius);
    painter.rect_stroke(r, stroke * brightness, 1.0f, radius);
    // The line is shortened by the radius at both ends to stay off the rounded corners: on a chip
    // 54 wide with radius 5 it runs from 5 to 49.
    if (highlight)
        painter.line(ImVec2(r.left() + radius, r.top() + 1.0f),
                     ImVec2(r.right() - radius, r.top() + 1.0f), kChipHighlight, 1.0f);
    // Painted last, over the normal outline, which has the same rectangle and width and would
    // otherwise cover it.
    if (response.focused) painter.rect_stroke(r, kFocusRing, 1.0f, radius);
}

// Derives the whole chip from one colour: full strength for the text, 16% for the fill and 45% for
// the outline. The chip is not clickable.
Response tinted_chip(std::string_view text, Colour colour) {
    TextStyle style = kTintedChipText;
    style.colour = colour;
    return chip(text, kTintedChipMargins, 5.0f, colour * 0.16f, colour * 0.45f, true, false,
                [&] { label(text, style); });
}

Response badge_with_tooltip(std::string_view text, Colour colour, std::string_view hover) {
    const Response response = tinted_chip(text, colour);
    hover_text(response, hover);
    return response;
}

// The text doubles as the chip's id. `selected` affects the look alone; the caller reads `clicked`
// and changes the selection itself, so the new look appears when it next passes the new value.
Response choice_chip(std::string_view text, bool selected) {
    const TextStyle style{FontFamily::Semibold, 10.5f, selected ? kTextOnAccent : kMutedText};
    return chip(text, Margins{8.0f, 8.0f, 3.0f, 3.0f}, 7.0f, selected ? kAccent : kControlFill,
                selected ? kAccentBorder : kBorder, false, true, [&] { label(text, style); });
}

ImVec2 tinted_chip_size(std::string_view text) {
    return chip_size(kTintedChipMargins, text_size(text, kTintedChipText));
}

// The colour goes to the dot, the fill and the outline, while the label keeps the body text
// colour.
Response status_chip(std::string_view text, Colour colour) {
    return chip(text, kStatusChipMargins, 13.0f, colour * 0.14f, colour * 0.45f, true, false,
                [&] { dot_and_label(kStatusChipSpacing, colour, text, kStatusChipText); });
}

// A label of 50 × 14 becomes 64 × 14 with the dot and its gap of 6, and 84 × 24 once the margins
// are added.
ImVec2 status_chip_size(std::string_view text) {
    return chip_size(kStatusChipMargins,
                     dot_and_label_size(kStatusChipSpacing, text, kStatusChipText));
}

// ---- Buttons and tabs ----

Response secondary_button(std::string_view text) {
    return toolkit_button(text, kSecondaryButton);
}

Response primary_button(std::string_view text) {
    return toolkit_button(text, kPrimaryButton);
}

// Gives the width before the button is drawn; folder_path_row needs it to decide how wide its text
// field can be.
ImVec2 secondary_button_size(std::string_view text) {
    return button_size(text, kSecondaryButton);
}

ImVec2 primary_button_size(std::string_view text) {
    return button_size(text, kPrimaryButton);
}

// Returns the index clicked in this frame, or nothing. It does not change the selection, and a
// `current` past the last label simply leaves every tab unselected.
std::optional<std::size_t> segmented_tabs(std::span<const std::string> labels, std::size_t current,
                                          bool key_hint) {
    std::optional<std::size_t> clicked;
    framed(control_frame_style(13.0f, Margins::all(3.0f)), [&] {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) ImGui::SameLine(0.0f, 3.0f);
            const bool is_current = i == current;
            // Buttons take their label as id, so the index on the ID stack keeps two tabs with
            // equal labels apart. It must be popped once in each pass.
            ImGui::PushID(static_cast<int>(i));
            const ButtonLook look{
                {FontFamily::Semibold, 13.0f, is_current ? kTextOnAccent : kBodyText},
                is_current ? kAccent : premultiplied(0, 0, 0, 0),
                premultiplied(0, 0, 0, 0),
                0.0f,
                10.0f,
                26.0f};
            const Response response =
                toolkit_button(labels[i], look, [&](const Painter& painter, const Response& r) {
                    // Lies beneath the button's fill and is visible because an unselected tab has
                    // a transparent one. The current tab is skipped, as its accent fill would
                    // cover it.
                    if (r.hovered && !is_current) painter.rect_filled(r.rect, kHoveredFill, 10.0f);
                });
            if (response.focused)
                Painter::window().rect_stroke(response.rect, kFocusRing, 1.0f, 10.0f);
            // Keys are shown counting from 1, so index 0 reads "press 1".
            if (key_hint) hover_text(response, labels[i] + " · press " + std::to_string(i + 1));
            // Stored instead of returned at once, so that PopID runs and the remaining tabs and
            // the frame are still drawn.
            if (response.clicked) clicked = i;
            ImGui::PopID();
        }
    });
    return clicked;
}

Response icon_button(IconKind kind, std::string_view hover, bool active, bool show_hover) {
    const ImVec2 size(34.0f, 34.0f);
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    ImGui::ItemSize(size);
    // The hover text serves as the id, with the icon's number as a fallback when it is empty. A
    // caller can thus pass a text to tell two buttons with the same icon apart and still suppress
    // the tooltip through show_hover.
    const std::string id = hover.empty() ? "icon_button/" + std::to_string(static_cast<int>(kind))
                                         : std::string(hover);
    const Response response = interact(rect, id);
    const Painter painter = Painter::window();
    // Pressed is tested before hovered, since both can hold at once. For the border below,
    // `active` outranks both, so an active button keeps its accent outline under the pointer.
    const Colour fill = response.pressed   ? kPressedFill
                        : response.hovered ? kHoveredFill
                                           : kControlFill;
    const Colour border = active                                 ? kAccent
                          : response.hovered || response.pressed ? kHoveredBorder
                                                                 : kBorder;
    painter.rect_filled(rect, fill, 9.0f);
    painter.rect_stroke(rect, border, 1.0f, 9.0f);
    const Colour icon = response.pressed || active ? kAccent
                        : response.hovered         ? kBrightText
                                                   : kBodyText;
    // While pressed, the icon moves down a point and the frame stays put, which gives the
    // impression of a push.
    paint_icon(painter, rect.translated(ImVec2(0.0f, response.pressed ? 1.0f : 0.0f)), kind, icon,
               1.7f);
    if (show_hover) hover_text(response, hover);
    return response;
}

bool close_button() {
    const ImVec2 size(22.0f, 22.0f);
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    ImGui::ItemSize(size);
    const Response response = interact(rect, "close_button");
    const Colour colour = response.hovered ? kBrightText : kMutedText;
    const ImVec2 c = rect.centre();
    const Painter painter = Painter::window();
    // The cross is two diagonals through the centre, each reaching 5 points out on both axes; the
    // second flips the sign of y.
    painter.line(c - ImVec2(5.0f, 5.0f), c + ImVec2(5.0f, 5.0f), colour, 1.6f);
    painter.line(c - ImVec2(5.0f, -5.0f), c + ImVec2(5.0f, -5.0f), colour, 1.6f);
    return response.clicked;
}

Response filled_button(std::string_view text, const FilledButtonLook& look, bool enabled) {
    // The fields are filled by position, and ButtonLook has the minimum height before the minimum
    // width, hence y before x. Reordering that struct would swap them here without a compile
    // error.
    const ButtonLook button{look.text,      look.fill,   premultiplied(0, 0, 0, 0),
                            0.0f,           look.radius, look.min_size.y,
                            look.min_size.x};
    return toolkit_button(text, button, nullptr, enabled);
}

// ---- Banners and cards ----

void notice_banner(std::string_view text) {
    FrameStyle frame;
    frame.fill = premultiplied(26, 21, 11, 31);
    frame.stroke = premultiplied(96, 79, 41, 115);
    frame.stroke_width = 1.0f;
    frame.radius = 10.0f;
    frame.margins = Margins{12.0f, 12.0f, 7.0f, 7.0f};
    framed(frame, [&] {
        dot_and_label(7.0f, kAmber, text, TextStyle{FontFamily::Proportional, 12.0f, kAmber});
    });
    // The gap below belongs to the banner, so callers need not add one.
    vertical_space(10.0f);
}

void titled_card(std::string_view caption, std::string_view value, Colour colour, bool fill_width,
                 float value_size) {
    FrameStyle frame = control_frame_style(10.0f, Margins{15.0f, 13.0f, 11.0f, 11.0f});
    frame.fill_width = fill_width;
    // The value is laid out above the caption. The accent bar and top line come after, because
    // they need the outer rectangle, which framed returns once the content has set its size.
    const Rect outer = framed(frame, [&] {
        label(value, TextStyle{FontFamily::Semibold, value_size, colour});
        vertical_space(1.0f);
        label(caption, TextStyle{FontFamily::Proportional, 10.0f, kMutedText});
    });
    const Painter painter = Painter::window();
    // A bar 3 wide just inside the left outline, stopping 9 short of the top and bottom: on a card
    // 50 high it is 32 tall. The left margin of 15 keeps the text clear of it.
    painter.rect_filled(Rect{ImVec2(outer.left() + 1.0f, outer.top() + 9.0f),
                             ImVec2(outer.left() + 4.0f, outer.bottom() - 9.0f)},
                        colour * 0.85f, 2.0f, kCornersRight);
    painter.line(ImVec2(outer.left() + 13.0f, outer.top() + 1.0f),
                 ImVec2(outer.right() - 13.0f, outer.top() + 1.0f), palette::kHairline, 1.0f);
}

void stat_card_row(std::span<const StatCard> cards) {
    // ImGui tables need at least one column, so an empty row must stop before BeginTable.
    if (cards.empty()) return;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Each cell gets half the spacing on either side, so with a spacing of 8 two neighbouring
    // cards stand 4 + 4 = 8 apart. NoPadOuterX drops the outer halves, keeping the row flush with
    // its surroundings.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing * 0.5f, 0.0f));
    // Named by its captions, so that several rows in one window keep apart.
    std::string id = "stat_card_row";
    // Captions "Wins" and "Frags" give "stat_card_row/Wins/Frags". Rows with the same captions in
    // the same order still share an id within one ID scope.
    for (const StatCard& card : cards)
        id += "/" + card.caption;
    if (ImGui::BeginTable(id.c_str(), static_cast<int>(cards.size()),
                          ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoPadOuterX)) {
        ImGui::TableNextRow();
        for (const StatCard& card : cards) {
            ImGui::TableNextColumn();
            titled_card(card.caption, card.value, card.colour, true, 23.0f);
        }
        ImGui::EndTable();
    }
    // Outside the `if`, because the style was pushed whether or not BeginTable succeeded;
    // EndTable, by contrast, may be called only after a success.
    ImGui::PopStyleVar();
}

// ---- Folder pickers ----

void no_folder_dialog_note(float align_x) {
    vertical_space(6.0f);
    wrapped_label(kNoFolderDialogText, TextStyle{FontFamily::Proportional, 11.5f, palette::kAmber},
                  0.0f, align_x);
}

// Text of nothing but white space counts as no submission. The result is a copy, since the trimmed
// view points into the caller's buffer.
std::optional<std::string> submitted_folder(std::string_view input) {
    const std::string_view trimmed = trim_unicode(input);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// The field edits `input` in place. `message` keeps the last answer and is drawn on each frame
// until another submission replaces it or the caller clears it. `use_path` runs during drawing, so
// a slow one holds up the frame.
void folder_path_row(std::string& input, std::string& message,
                     const std::function<nlohmann::json(const std::string&)>& use_path,
                     float align_x) {
    constexpr std::string_view kFolderHint = "/home/user/Games/World_of_Warships";
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const TextStyle field_text{FontFamily::Proportional, 13.0f, palette::kBodyText};
    const ImVec2 padding(10.0f, 7.0f);
    const ImVec2 button_size = secondary_button_size("Use path");
    // The field takes what the button and gap leave, within limits. With a gap of 8 and a button
    // 86 wide, 500 available leaves 406 and gives 330; 150 leaves 56 and gives 80, so a very
    // narrow panel gets a row wider than itself.
    const float field_width =
        std::clamp(ImGui::GetContentRegionAvail().x - spacing - button_size.x, 80.0f, 330.0f);
    const ImVec2 field_size(field_width, text_size("", field_text).y + 2.0f * padding.y);
    const float row_height = std::max(field_size.y, button_size.y);
    // Any positive alignment centres the row as a whole, so the full width of field, gap and
    // button is passed.
    if (align_x > 0.0f) centre_next(field_size.x + spacing + button_size.x);
    Row row(spacing, row_height);
    row.place(field_size);
    bool entered = false;
    {
        // The font and padding apply to the field alone; both are undone before the button, which
        // was measured with its own look.
        FontScope font(field_text.family, field_text.size);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding);
        ImGui::SetNextItemWidth(field_size.x);
        // With EnterReturnsTrue the call reports Enter, not each edit. The hint's data() can serve
        // as a C string because the view covers a whole literal, which ends in a null character.
        entered = ImGui::InputTextWithHint("##folder_input", kFolderHint.data(), &input,
                                           ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::PopStyleVar();
    }
    // Reads the rectangle of the last item, so it must come before the button is submitted.
    record_widget("folder_input", Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
    row.place(button_size);
    const bool use = secondary_button("Use path").clicked;
    row.finish();
    // Enter and the button act alike. Without a `use_path` function nothing happens, and blank
    // input leaves the previous message in place.
    if ((entered || use) && use_path) {
        if (const std::optional<std::string> folder = submitted_folder(input))
            message = folder_message_after(use_path(*folder));
    }
    if (!message.empty()) {
        vertical_space(6.0f);
        wrapped_label(message, TextStyle{FontFamily::Proportional, 11.0f, rgb(0xe06b63)}, 0.0f,
                      align_x);
    }
}

// ---- Full-panel states ----

bool empty_state_card(IconKind icon, std::string_view title, std::string_view body,
                      std::optional<std::string_view> action) {
    // Pushes the card down by 14% of the free height, up to 80: a height of 400 gives 56, and the
    // limit takes over from about 571.
    vertical_space(round_to_32nds(std::min(available_height() * 0.14f, 80.0f)));

    // Moves the cursor for an item of this width, so it must come before the position is read.
    centre_next(104.0f);
    const ImVec2 square = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(104.0f, 104.0f));
    const Painter painter = Painter::window();
    const ImVec2 c = square + ImVec2(52.0f, 52.0f);
    paint_radar_glyph(painter, c, 46.0f);
    // Painted over the middle of the radar glyph, leaving its outer part as a ring around the
    // icon. The icon comes last to lie on top.
    painter.disc(c, 31.0f, kPressedFill);
    painter.circle(c, 31.0f, kBorder, 1.0f);
    paint_icon(painter, Rect{c - ImVec2(15.0f, 15.0f), c + ImVec2(15.0f, 15.0f)}, icon, kBodyText,
               1.8f);

    vertical_space(14.0f);
    const RichText heading = strong_text(title, 18.0f);
    centre_next(text_size(heading.text, heading.style).x);
    label(heading);
    vertical_space(5.0f);

    const float width = std::min(ImGui::GetContentRegionAvail().x, 440.0f);
    centre_next(width);
    wrapped_label(body, TextStyle{FontFamily::Proportional, 13.0f, kBodyText}, width, 0.5f);

    // Without an action there is nothing to click. With one, the result is true just for the frame
    // in which the button is clicked.
    if (!action) return false;
    vertical_space(16.0f);
    // Measured with the look that primary_button draws with, so the button ends up exactly
    // centred.
    centre_next(button_size(*action, kPrimaryButton).x);
    return primary_button(*action).clicked;
}

// Returns true when it has drawn a loading row or an error card, and false when it has drawn
// nothing. Loading comes first, so an error text left from an earlier answer is not shown while a
// new one is on its way.
bool answer_banner(SignInSlots app, bool loading, std::string_view error, IconKind icon,
                   std::string_view title, WindowRequests& window) {
    if (loading) {
        loading_row("Loading…", window);
        return true;
    }
    if (error.empty()) return false;
    // Whether the button appears depends on the sign-in state alone, not on what the error says.
    const std::optional<std::string_view> action =
        app.wg_status.status.signed_in ? std::nullopt
                                       : std::optional<std::string_view>("Sign in with Wargaming");
    if (empty_state_card(icon, title, error, action)) {
        // The status is fetched on the click, not on every frame, and stored before the flag for
        // the sign-in display is raised.
        store_sign_in_status(app.wg_status, app.fetch_status());
        app.show_wg_auth = true;
    }
    return true;
}

// ---- Lines and table cells ----

void player_name_line(std::string_view clan_tag, std::string_view name,
                      std::span<const Badge> badges) {
    const TextStyle tag_style{FontFamily::Proportional, 11.5f, kMutedText};
    const TextStyle name_style{FontFamily::Semibold, 15.0f, kBrightText};
    const std::string tag = clan_tag.empty() ? std::string() : "[" + std::string(clan_tag) + "]";
    // A dash stands in for an empty name, so the line keeps its main part. An empty clan tag, by
    // contrast, is left out together with its gap.
    const std::string_view shown_name = name.empty() ? std::string_view("—") : name;

    // The row needs its height before anything is placed, so the parts are measured here first and
    // the tallest one sets it.
    float height = text_size(shown_name, name_style).y;
    if (!tag.empty()) height = std::max(height, text_size(tag, tag_style).y);
    for (const Badge& badge : badges)
        height = std::max(height, tinted_chip_size(badge.text).y);

    Row row(5.0f, height);
    if (!tag.empty()) {
        row.place(text_size(tag, tag_style));
        label(tag, tag_style);
    }
    row.place(text_size(shown_name, name_style));
    label(shown_name, name_style);
    for (const Badge& badge : badges) {
        row.place(tinted_chip_size(badge.text));
        tinted_chip(badge.text, badge.colour);
    }
    row.finish();
}

// Counts the leading badges that fit, with a gap before each, the first included, since they
// follow other content. With a width of 100, a gap of 5 and badges 40 wide, the sums are 45, 90
// and 135, so two fit. It stops at the first that does not, even if a later one is narrower.
std::size_t badges_that_fit(std::span<const Badge> badges, float width, float gap) {
    float used = 0.0f;
    std::size_t count = 0;
    for (const Badge& badge : badges) {
        used += gap + tinted_chip_size(badge.text).x;
        if (used > width) break;
        ++count;
    }
    return count;
}

void ship_label(std::string_view tier, std::string_view class_code, Colour class_colour,
                std::string_view ship_name, const std::optional<ShipNote>& note) {
    // Views of the caller's texts: a frame copies none of them.
    struct Part {
        std::string_view text;
        TextStyle style;
    };
    const Part parts[] = {
        {tier, {FontFamily::Semibold, 10.5f, kBrightText}},
        {class_code, {FontFamily::Semibold, 10.5f, class_colour}},
        {ship_name, {FontFamily::Proportional, 10.5f, kBrightText}},
    };
    float height = 0.0f;
    for (const Part& part : parts)
        height = std::max(height, text_size(part.text, part.style).y);
    // The fallback colour merely completes the style when there is no note; nothing is drawn with
    // it then.
    const TextStyle note_style{FontFamily::Proportional, 9.5f, note ? note->colour : kBodyText};
    if (note) height = std::max(height, text_size(note->text, note_style).y);

    Row row(5.0f, height);
    for (const Part& part : parts) {
        row.place(text_size(part.text, part.style));
        label(part.text, part.style);
    }
    if (note) {
        row.place(text_size(note->text, note_style));
        label(note->text, note_style);
    }
    row.finish();
}

namespace {

void header_cell(std::string_view text, bool right_aligned, std::optional<std::string_view> hover) {
    // A capital's ink may reach past its advance (the "R" of "WR"): flush with the cell's edge it
    // would be cut by the last column's clip, so a header keeps a small inset.
    constexpr float kInkInset = 2.0f;
    const Rect box = cell_label(text, TextStyle{FontFamily::Proportional, 9.5f, kMutedText},
                                right_aligned, kInkInset);
    // A header without a hover text registers no interaction. With one, the label's own rectangle
    // is sensed, not the whole cell, and it is not clickable.
    if (hover) hover_text(interact(box, text, false), *hover);
}

}  // namespace

void table_header_cell(std::string_view text, bool right_aligned) {
    // The header's text is also the key for its tooltip, so rewording a header can cost it the
    // tooltip.
    header_cell(text, right_aligned, stat_code_tooltip(text));
}

void table_header_with_tooltip(std::string_view text, std::string_view hover) {
    header_cell(text, true, hover);
}

void table_cell_text(std::string_view text, Colour colour) {
    cell_label(text, TextStyle{FontFamily::Semibold, 13.0f, colour}, true);
}

// For cells drawn again and again: the caller owns `kept` and passes it back in, whereas the
// overload above measures at each draw.
void table_cell_text(std::string_view text, Colour colour, KeptMeasure& kept) {
    const TextStyle style{FontFamily::Semibold, 13.0f, colour};
    cell_label(text, style, true, measure_kept(text, style, kept));
}

// ---- Decorations ----

void accent_bar() {
    const ImVec2 size(3.0f, 18.0f);
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    ImGui::Dummy(size);
    // Painted 2 points below its layout box, which lowers the bar against the text beside it
    // without making the line taller.
    Painter::window().rect_filled(rect.translated(ImVec2(0.0f, 2.0f)), kAccent, 2.0f);
    // Keeps the cursor on this line, so the next item drawn, such as a heading, stands beside the
    // bar.
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 9.0f);
}

void accent_rule() {
    const float available = ImGui::GetContentRegionAvail().x;
    // In a space narrower than 24 the rule is left out and takes up no height.
    if (available < 24.0f) return;
    const ImVec2 size(std::min(available, 52.0f), 5.0f);
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    ImGui::Dummy(size);
    const Painter painter = Painter::window();
    painter.line(ImVec2(rect.left(), rect.top() + 1.0f), ImVec2(rect.right(), rect.top() + 1.0f),
                 kAccent * 0.55f, 1.5f);
    // Ticks 1 wide and 3 high hang below the line every 9 points. At the full width of 52 they
    // start at 1, 10, 19, 28, 37 and 46, which makes six.
    for (float x = rect.left() + 1.0f; x < rect.right(); x += 9.0f)
        painter.rect_filled(Rect{ImVec2(x, rect.top() + 2.0f), ImVec2(x + 1.0f, rect.top() + 5.0f)},
                            kAccent * 0.4f);
}

void card_heading(std::string_view title) {
    // Leaves out the rule and the gap as well, so an untitled card starts directly with its
    // content.
    if (title.empty()) return;
    label(caption_text(title));
    accent_rule();
    vertical_space(8.0f);
}

// ---- Small rows ----

void shortcut_row(std::string_view key, std::string_view description) {
    const ImVec2 kCap(62.0f, 23.0f);
    constexpr float kCapRadius = 10.0f;
    const TextStyle description_style{FontFamily::Proportional, 12.5f, kBodyText};
    const ImVec2 description_box = text_size(description, description_style);
    Row row(12.0f, std::max(kCap.y, description_box.y));
    row.place(kCap);
    const Rect cap = Rect::from_size(ImGui::GetCursorScreenPos(), kCap);
    ImGui::ItemSize(kCap);
    interact(cap, key, false);
    const Painter painter = Painter::window();
    // The key cap is built from back to front, and the order matters: a shadow reaching 2 points
    // lower, the face, a lighter upper half, a top line, the outline and the text. The shadow's
    // extra depth is not in the layout; the gap after the row leaves room for it.
    painter.rect_filled(Rect{cap.min, cap.max + ImVec2(0.0f, 2.0f)}, rgb(0x05080d), kCapRadius);
    painter.rect_filled(cap, kControlFill, kCapRadius);
    painter.rect_filled(Rect{cap.min, ImVec2(cap.right(), cap.top() + kCap.y * 0.5f)},
                        rgb(0x383838) * (10.0f / 255.0f), kCapRadius, kCornersTop);
    painter.line(ImVec2(cap.left() + kCapRadius, cap.top() + 1.0f),
                 ImVec2(cap.right() - kCapRadius, cap.top() + 1.0f),
                 rgb(0x5d5d5d) * (28.0f / 255.0f), 1.0f);
    painter.rect_stroke(cap, kBorder, 1.0f, kCapRadius);
    painter.text(cap.centre(), key, TextStyle{FontFamily::Semibold, 11.5f, kBrightText},
                 ImVec2(0.5f, 0.5f));
    row.place(description_box);
    label(description, description_style);
    row.finish();
    vertical_space(7.0f);
}

void loading_row(std::string_view message, WindowRequests& window) {
    // The gap above is 18% of the free height, up to 100: a height of 400 gives 72.
    vertical_space(round_to_32nds(std::min(available_height() * 0.18f, 100.0f)));
    centre_next(24.0f);
    spinner(24.0f, kAccent, window);
    vertical_space(10.0f);
    const TextStyle style{FontFamily::Proportional, 13.0f, kMutedText};
    centre_next(text_size(message, style).x);
    label(message, style);
}

// ---- Built-in armour presets ----

std::vector<ArmorPreset> armor_presets() {
    return {ArmorPreset{"Battleship · T8–10", "BB", "", kFirstArmorPresetValues}};
}

// ---- Title-bar buttons ----

bool window_control_button(WindowControl kind) {
    const ImVec2 size(34.0f, 30.0f);
    const Rect rect = Rect::from_size(ImGui::GetCursorScreenPos(), size);
    ImGui::ItemSize(size);
    const bool is_close = kind == WindowControl::Close;
    // The kind's number in the id keeps the title-bar buttons apart. The function just reports the
    // click; acting on the window is left to the caller.
    const Response response =
        interact(rect, "window_control/" + std::to_string(static_cast<int>(kind)));
    const Painter painter = Painter::window();
    // Close turns red with a white glyph under the pointer, while the other buttons get a faint
    // tint and keep the muted glyph.
    if (response.hovered)
        painter.rect_filled(rect, is_close ? rgb(0xc42b37) : premultiplied(22, 22, 22, 22), 6.0f);
    const Colour glyph = is_close && response.hovered ? rgb(0xffffff) : kMutedText;
    // The glyphs are drawn from the centre, 5 points to each side, so they share one width of 10.
    const ImVec2 c = rect.centre();
    switch (kind) {
        case WindowControl::Minimise:
            painter.line(c - ImVec2(5.0f, 0.0f), c + ImVec2(5.0f, 0.0f), glyph, 1.4f);
            break;
        case WindowControl::Maximise:
            painter.rect_stroke(Rect{c - ImVec2(5.0f, 5.0f), c + ImVec2(5.0f, 5.0f)}, glyph, 1.4f,
                                1.0f);
            break;
        case WindowControl::Close:
            painter.line(c - ImVec2(5.0f, 5.0f), c + ImVec2(5.0f, 5.0f), glyph, 1.4f);
            painter.line(c - ImVec2(5.0f, -5.0f), c + ImVec2(5.0f, -5.0f), glyph, 1.4f);
            break;
    }
    return response.clicked;
}

}  // namespace tidebell::ui
