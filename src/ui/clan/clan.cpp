/*
 * Turns one clan's dashboard record into the Clan tab. Pure functions first reduce the raw records
 * to display texts and colours, such as ClanHeader, StatCard, ClanBattleRow and RecruitRow; the
 * drawing functions then lay those out with ImGui. show_clan_dashboard is the entry point: it
 * settles loading and error states, then draws the header, activity, trend with clan wars, and
 * recruitment from top to bottom. Nothing is kept here between frames, so the texts are rebuilt on
 * each draw, and emblem textures are asked for again through the WindowRequests passed down.
 */
#include "ui/clan/clan.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>

#include "core/text_util.hpp"
#include "core/unicode_case.hpp"
#include "ui/clan/cb_leagues.hpp"
#include "ui/clan/clan_emblem.hpp"
#include "ui/format.hpp"
#include "ui/layout.hpp"
#include "ui/matchmaking/matchmaking.hpp"
#include "ui/paint.hpp"

namespace tidebell::ui {

namespace {

constexpr Colour kHeaderBlockFill = rgb(0x151e2b);

// The three steps participation_colour picks from; win rates and PR take their colours from the
// shared scales instead.
constexpr Colour kParticipationHigh = rgb(0x5cb892);
constexpr Colour kParticipationMid = rgb(0xd6b05c);
constexpr Colour kParticipationLow = rgb(0xe06b63);

constexpr float kClanHeaderHeight = 76.0f;
constexpr float kHeaderRadius = 13.0f;
// Side of the square the emblem is fitted into. The placeholder disc has radius 26, half of this,
// so swapping one for the other does not shift the header.
constexpr float kEmblemBox = 52.0f;
// Distance from the block's left edge to the emblem's centre. With a 52-point box the emblem spans
// 18 to 70, which leaves 16 points before the text at kTextLeft; change the three values together.
constexpr float kEmblemOffset = 44.0f;
constexpr float kTextLeft = 86.0f;
constexpr float kClanCardMinHeight = 196.0f;
// Gap above the note in an empty card. It has to leave room for the note within
// kClanCardMinHeight, or the empty card grows taller than that minimum.
constexpr float kEmptyNoteSpace = 72.0f;
constexpr float kTrendChartHeight = 176.0f;
constexpr float kHeaderRowHeight = 16.0f;
constexpr float kBodyRowHeight = 26.0f;

constexpr std::string_view kSubLineSeparator = "  ·  ";

std::string trimmed(std::string_view text) {
    return std::string(trim_unicode(text));
}

// The first `count` characters of UTF-8 text (fewer when it is shorter).
std::string leading_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    std::size_t seen = 0;
    while (end < text.size()) {
        // Bytes of the form 10xxxxxx continue a character; any other byte starts one. The loop
        // stops at the start of the character after the last wanted one, so no sequence is cut in
        // half. For "ÄB" and a count of 1, it takes both bytes of "Ä" and stops at "B" with end =
        // 2.
        if ((static_cast<unsigned char>(text[end]) & 0xc0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
        ++end;
    }
    return std::string(text.substr(0, end));
}

// Rounds to the nearest integer and does not group digits: 1499.6 becomes "1500".
std::string whole_number(double value) {
    return fmt::format("{:.0f}", value);
}

std::string percent(double value) {
    return fmt::format("{:.1f}%", value);
}

// A section caption shows in capitals whatever case its text has.
void caption_heading(std::string_view title) {
    // An empty title draws no heading at all, so a card can be used without a caption.
    if (title.empty()) return;
    card_heading(unicode_upper(title));
}

}  // namespace

// ---- Header ----

std::optional<ClanLeague> clan_league(std::span<const DivisionRow> divisions) {
    // Order decides, not rank: the first team with a recognised league wins even if a later one is
    // ranked better. Teams whose texts name no league are passed over.
    for (const DivisionRow& division : divisions) {
        const auto key = league_from_str(trimmed(division.cw_league), trimmed(division.league));
        if (!key) continue;
        // A rank below 1 is folded to 0, which clan_header reads as "no rank line"; the league
        // itself is still returned.
        return ClanLeague{std::string(*key), division.season_rank >= 1 ? division.season_rank : 0};
    }
    return std::nullopt;
}

// Works on trimmed copies, so a tag or name made only of spaces counts as missing in the choices
// below.
ClanHeader clan_header(const ClanStats& stats, std::optional<std::int64_t> member_count) {
    ClanHeader header;
    const std::string tag = trimmed(stats.tag);
    const std::string name = trimmed(stats.name);
    const std::string region = unicode_upper(trimmed(stats.region));
    const std::string bracketed = fmt::format("[{}]", tag);

    header.title = name.empty() ? bracketed : name;
    std::vector<std::string> parts;
    // The tag joins the sub-line only when the name is the title; otherwise it would appear twice.
    // With no name, tag "IRGL", region "eu" and 37 members, the title is "[IRGL]" and the sub-line
    // "EU  ·  37 members".
    if (!name.empty() && !tag.empty()) parts.push_back(bracketed);
    if (!region.empty()) parts.push_back(region);
    // A count of zero or less is left out just like an absent one.
    if (member_count && *member_count >= 1)
        parts.push_back(fmt::format("{} members", *member_count));
    for (const std::string& part : parts) {
        // The separator goes in front of every part but the first, so a missing part never leaves
        // a dangling dot.
        if (!header.sub_line.empty()) header.sub_line += kSubLineSeparator;
        header.sub_line += part;
    }
    header.initials = leading_characters(tag, 3);

    // Set before the lookup so that the block has a tint even when no team has a recognised
    // league.
    header.league_colour = palette::kAccent;
    if (const auto league = clan_league(stats.divisions)) {
        header.league_colour = league_color(league->key);
        header.pill = unicode_upper(league_name(league->key));
        // Being inside the league branch, the rank line is never set without the pill. The header
        // layout relies on this when it moves the pill up to make room.
        if (league->season_rank >= 1)
            header.rank_line = fmt::format("CLAN BATTLES · RANK {}", league->season_rank);
    }
    return header;
}

Rect emblem_rect(ImVec2 centre, int texture_width, int texture_height) {
    // A texture without a size gives an empty rectangle at the centre, which also avoids dividing
    // by zero below.
    if (texture_width <= 0 || texture_height <= 0) return Rect{centre, centre};
    // The smaller ratio makes the longer side fill the box. A 104 × 52 texture gets min(0.5, 1) =
    // 0.5 and is drawn 52 × 26; a 26 × 26 one gets 2 and is enlarged to the full box.
    const float scale = std::min(kEmblemBox / static_cast<float>(texture_width),
                                 kEmblemBox / static_cast<float>(texture_height));
    const ImVec2 half(texture_width * scale * 0.5f, texture_height * scale * 0.5f);
    return Rect{ImVec2(centre.x - half.x, centre.y - half.y),
                ImVec2(centre.x + half.x, centre.y + half.y)};
}

// ---- Activity ----

std::optional<std::string_view> clan_notice(const ClanStats& stats, bool demo) {
    // The Matchmaking tab shows the same notice under the same rule.
    if (demo || !stats.mock) return std::nullopt;
    return kSampleDataNotice;
}

std::optional<double> weighted_trend_win_rate(std::span<const WrTrendRow> trends) {
    double weighted = 0.0;
    double total = 0.0;
    for (const WrTrendRow& row : trends) {
        // A period without a win rate adds nothing to either sum, so it cannot pull the mean
        // towards zero.
        if (!row.win_rate) continue;
        // The floor of 1 lets a period with a win rate but no battle count still take part. For
        // example, 60 % over 30 battles and 50 % over 10 give (1800 + 500) / 40 = 57.5 %.
        const double weight = row.battles > 0 ? static_cast<double>(row.battles) : 1.0;
        weighted += *row.win_rate * weight;
        total += weight;
    }
    // Each counted period weighs at least 1, so a zero total means that none had a win rate;
    // returning here also prevents 0 / 0.
    if (total <= 0.0) return std::nullopt;
    return weighted / total;
}

Colour participation_colour(std::optional<double> percent_value) {
    if (!percent_value) return palette::kBrightText;
    // Both limits are inclusive and must be tested from the top down: 75.0 is high, 74.9 is mid,
    // 50.0 is mid and 49.9 is low.
    if (*percent_value >= 75.0) return kParticipationHigh;
    if (*percent_value >= 50.0) return kParticipationMid;
    return kParticipationLow;
}

std::vector<StatCard> activity_figures(const ClanActivity& activity,
                                       std::span<const WrTrendRow> trends) {
    std::vector<StatCard> figures;
    const std::optional<std::int64_t> active = activity.members_active;
    const std::optional<std::int64_t> total = activity.members_total;
    std::string members(kMissingValue);
    if (active && total)
        members = fmt::format("{}/{}", *active, *total);
    else if (active)
        members = std::to_string(*active);
    else if (total)
        members = fmt::format("{}/{}", kMissingValue, *total);
    figures.push_back({"MEMBERS · ACTIVE / TOTAL", std::move(members), palette::kBrightText});

    const std::optional<double> participation = activity.participation_pct;
    figures.push_back({"PARTICIPATION",
                       participation ? percent(*participation) : std::string(kMissingValue),
                       participation_colour(participation)});

    // The count is widened to double for the shared compact formatter. The condition guards the
    // dereference, and an absent count is passed on as nullopt for the formatter to handle.
    figures.push_back({"BATTLES 7D",
                       format_compact_opt(activity.battles_last_7d
                                              ? std::optional<double>(
                                                    static_cast<double>(*activity.battles_last_7d))
                                              : std::nullopt),
                       palette::kBrightText});

    // Unlike the figures above, this one is dropped rather than shown as missing, so the row holds
    // three or four cards.
    if (const auto recent = weighted_trend_win_rate(trends))
        figures.push_back({"AVG WR · RECENT", percent(*recent), wr_scale_colour(*recent)});
    return figures;
}

// ---- Win-rate trend ----

std::vector<ChartBar> clan_trend_rows(std::span<const WrTrendRow> trends) {
    std::vector<ChartBar> rows;
    rows.reserve(trends.size());
    for (const WrTrendRow& row : trends) {
        // A period without a win rate is drawn at 0 to keep its place on the axis. The recent
        // average skips such a period, so the chart can dip to 0 while the average does not.
        const double win_rate = row.win_rate.value_or(0.0);
        rows.push_back(ChartBar{row.period, win_rate, wr_scale_colour(win_rate)});
    }
    return rows;
}

// ---- Clan wars table ----

ClanBattleRow clan_battle_row(const DivisionRow& division) {
    ClanBattleRow row;
    row.team = division.name;
    const std::string cw_league = trimmed(division.cw_league);
    const std::string league = trimmed(division.league);
    // Three outcomes: a recognised league sets only the key, unrecognised text is shown as
    // written, and two blank texts give the missing mark. clan_battle_table tests the key first,
    // so the label fields may stay unset in the first case.
    if (const auto key = league_from_str(cw_league, league)) {
        row.league_key = std::string(*key);
    } else if (!cw_league.empty() || !league.empty()) {
        // The clan-battle text takes precedence; `league` is shown only when that one is blank.
        row.league_text = cw_league.empty() ? league : cw_league;
        row.league_text_colour = palette::kBrightText;
    } else {
        row.league_text = std::string(kMissingValue);
        row.league_text_colour = palette::kMutedText;
    }
    row.battles = std::to_string(division.battles);
    const std::optional<double> win_rate = division.win_rate;
    row.win_rate = win_rate ? percent(*win_rate) : std::string(kMissingValue);
    row.win_rate_colour = win_rate ? wr_scale_colour(*win_rate) : palette::kMutedText;
    return row;
}

// ---- Recruitment ----

std::vector<StatCard> recruitment_figures(const ClanRecruitment& recruitment) {
    const std::optional<double> min_pr = recruitment.suggested_min_pr;
    const std::optional<double> avg_wr = recruitment.avg_recruit_wr;
    const std::optional<double> min_wr = recruitment.suggested_min_wr;
    const std::string missing(kMissingValue);
    // The order here is the order on screen. Only the average win rate is coloured by the scale;
    // the two suggested minimums stay in plain bright text.
    return {
        {"MIN PR", min_pr ? whole_number(*min_pr) : missing, palette::kBrightText},
        {"AVG RECRUIT WR", avg_wr ? percent(*avg_wr) : missing,
         avg_wr ? wr_scale_colour(*avg_wr) : palette::kBrightText},
        {"MIN WR", min_wr ? percent(*min_wr) : missing, palette::kBrightText},
    };
}

RecruitRow recruit_row(const RecruitCandidate& candidate) {
    RecruitRow row;
    row.name = candidate.name;
    const std::optional<double> pr = candidate.account_pr;
    row.pr = pr ? whole_number(*pr) : std::string(kMissingValue);
    // A missing PR keeps the bright colour while a missing win rate below turns muted, so the two
    // dashes in one row look different.
    row.pr_colour = pr ? pr_scale_colour(*pr) : palette::kBrightText;
    const std::optional<double> win_rate = candidate.win_rate;
    row.win_rate = win_rate ? percent(*win_rate) : std::string(kMissingValue);
    row.win_rate_colour = win_rate ? wr_scale_colour(*win_rate) : palette::kMutedText;
    row.battles = format_compact_opt(
        candidate.battles ? std::optional<double>(static_cast<double>(*candidate.battles))
                          : std::nullopt);
    return row;
}

std::optional<std::string> recruit_link(const RecruitCandidate& candidate,
                                        std::string_view site_host) {
    // No link also means no hand cursor, no outline and no click for the row in
    // clan_recruitment_panel.
    if (!candidate.account_id || *candidate.account_id < 1) return std::nullopt;
    // Both choices are views, one of a literal and one of the candidate's own text, so the result
    // must not outlive `candidate`. The format call below copies it into the returned string.
    const std::string_view region =
        trim_unicode(candidate.region).empty() ? std::string_view("eu") : candidate.region;
    return fmt::format("https://{}/player/{}/{}", site_host, region, *candidate.account_id);
}

// ---- Drawing: header ----

namespace {

void paint_emblem_placeholder(const Painter& painter, ImVec2 centre, const ClanHeader& header) {
    // Sized and centred like the fitted emblem. Without a tag there are no initials and only the
    // ringed disc shows.
    painter.disc(centre, 26.0f, palette::kControlFill);
    painter.circle(centre, 26.0f, header.league_colour * 0.75f, 1.5f);
    if (!header.initials.empty())
        painter.text(centre, header.initials, {FontFamily::Semibold, 15.0f, palette::kBrightText},
                     ImVec2(0.5f, 0.5f));
}

// Picks the emblem in order: the demo texture, the primary address, then the fallback. An empty
// result makes the header draw the placeholder.
std::optional<Texture> header_emblem(const ClanStats& stats, bool demo, WindowRequests& window) {
    if (demo) return demo_emblem_texture();
    const std::string& primary = stats.emblem_url;
    if (auto texture = request_clan_emblem(primary, window)) return texture;
    // The fallback is tried only once the primary address is known to be unusable, because it does
    // not resolve or its fetch failed. While the primary may still arrive, the function returns
    // nothing, so the fallback emblem does not flash up first.
    if (!resolve_emblem_url(primary) || emblem_fetch_failed(primary))
        return request_clan_emblem(stats.emblem_fallback_url, window);
    return std::nullopt;
}

void clan_header_block(const ClanStats& stats, std::optional<std::int64_t> member_count, bool demo,
                       WindowRequests& window) {
    const ClanHeader header = clan_header(stats, member_count);
    // Must be read before ItemSize moves the cursor; everything in the block is positioned from
    // this corner.
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const Rect block =
        Rect::from_size(top_left, ImVec2(ImGui::GetContentRegionAvail().x, kClanHeaderHeight));
    // Reserves the block's height in the layout, so that what follows starts below it. The
    // painting afterwards uses screen coordinates from `block` rather than the cursor.
    ImGui::ItemSize(block.size());
    interact(block, "clan_header", false);

    const Painter painter = Painter::window();
    const Colour league = header.league_colour;
    const float cy = block.centre().y;
    // Later calls paint over earlier ones, so the order matters: base fill, league tint, gradient,
    // border, top hairline, side bar, and then emblem and texts.
    painter.rect_filled(block, kHeaderBlockFill, kHeaderRadius);
    painter.rect_filled(block, league * 0.06f, kHeaderRadius);
    // ImGui takes the corner colours clockwise from the top left, so the tint sits on both left
    // corners and fades to transparent at 58 % of the width. This call cannot round corners, hence
    // the start one corner radius in.
    painter.draw_list()->AddRectFilledMultiColor(
        ImVec2(block.left() + kHeaderRadius, block.top() + 1.0f),
        ImVec2(block.left() + 0.58f * block.width(), block.bottom() - 1.0f), packed(league * 0.11f),
        0u, 0u, packed(league * 0.11f));
    // Half a point inwards keeps a 1-point stroke within the block's edge.
    painter.rect_stroke(block.expanded(-0.5f), palette::kBorder, 1.0f, kHeaderRadius);
    painter.line(ImVec2(block.left() + kHeaderRadius, block.top() + 1.0f),
                 ImVec2(block.right() - kHeaderRadius, block.top() + 1.0f), palette::kHairline,
                 1.0f);
    // A 3-point bar just inside the border, 10 points short at top and bottom so that it stays
    // clear of most of the corner curve.
    painter.rect_filled(Rect{ImVec2(block.left() + 1.0f, block.top() + 10.0f),
                             ImVec2(block.left() + 4.0f, block.bottom() - 10.0f)},
                        league * 0.9f, 2.0f, kCornersRight);

    const ImVec2 emblem_centre(block.left() + kEmblemOffset, cy);
    if (const auto texture = header_emblem(stats, demo, window))
        paint_textured_quad(painter, texture->id,
                            emblem_rect(emblem_centre, texture->width, texture->height), false,
                            false, rgb(0xffffff), rgb(0xffffff));
    else
        paint_emblem_placeholder(painter, emblem_centre, header);

    painter.text(ImVec2(block.left() + kTextLeft, cy - 9.0f), header.title,
                 {FontFamily::Semibold, 17.5f, palette::kBrightText}, ImVec2(0.0f, 0.5f));
    if (!header.sub_line.empty())
        painter.text(ImVec2(block.left() + kTextLeft, cy + 13.0f), header.sub_line,
                     {FontFamily::Proportional, 11.0f, palette::kBodyText}, ImVec2(0.0f, 0.5f));

    if (header.pill) {
        const TextStyle pill_text{FontFamily::Semibold, 10.5f, league};
        const ImVec2 label_size = text_size(*header.pill, pill_text);
        // Alone, the pill is centred vertically; with a rank line below, it moves up 11 points so
        // the pair shares the height.
        const float pill_cy = header.rank_line ? cy - 11.0f : cy;
        // The width is the label plus 10 points on each side, and the right edge is fixed 18
        // points inside the block. A 60-point label gives an 80-point pill reaching from 98 to 18
        // points off the right edge, so longer names grow to the left.
        const Rect pill{ImVec2(block.right() - 18.0f - (label_size.x + 20.0f), pill_cy - 10.5f),
                        ImVec2(block.right() - 18.0f, pill_cy + 10.5f)};
        painter.rect_filled(pill, league * 0.14f, 10.0f);
        painter.rect_stroke(pill.expanded(-0.5f), league * 0.5f, 1.0f, 10.0f);
        painter.text(pill.centre(), *header.pill, pill_text, ImVec2(0.5f, 0.5f));
    }
    // Anchored at its right end, so it lines up with the pill's right edge whatever its length.
    if (header.rank_line)
        painter.text(ImVec2(block.right() - 18.0f, cy + 13.0f), *header.rank_line,
                     {FontFamily::Proportional, 10.0f, palette::kMutedText}, ImVec2(1.0f, 0.5f));
}

}  // namespace

// ---- Drawing: cards ----

void clan_stat_tiles(std::string_view title, std::span<const StatCard> figures) {
    // A zero-height item across the available width makes the card's content claim that full width
    // even when what follows is narrower. The other card bodies start the same way.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    caption_heading(title);
    stat_card_row(figures);
}

void trend_empty_note() {
    const TextStyle style{FontFamily::Proportional, 13.0f, palette::kMutedText};
    constexpr std::string_view kNote = "Not enough rated battles for a trend yet.";
    // The text must be measured in the same style it is drawn in, or the note sits off centre.
    centre_next(text_size(kNote, style).x);
    label(kNote, style);
}

void clan_trend_card(std::string_view title, std::span<const WrTrendRow> trends,
                     WindowRequests& window) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    caption_heading(title);
    at_least_tall(kClanCardMinHeight, [&] {
        if (trends.empty()) {
            vertical_space(kEmptyNoteSpace);
            trend_empty_note();
            // Leaves only the lambda; at_least_tall still applies the minimum height to the nearly
            // empty card.
            return;
        }
        const std::vector<ChartBar> rows = clan_trend_rows(trends);
        paint_line_chart(rows, kTrendChartHeight, std::nullopt, window);
    });
}

void clan_trend_panel(std::span<const WrTrendRow> trends, std::span<const DivisionRow> divisions,
                      WindowRequests& window) {
    // Both cards are always drawn, and each shows its own note when its list is empty. Sharing
    // kClanCardMinHeight keeps such a card from collapsing beside a full one.
    equal_columns("clan_trend_row", 2, [&](int column) {
        if (column == 0)
            section_card([&] { clan_trend_card("Win-rate trend", trends, window); });
        else
            section_card([&] { clan_battle_table("Clan wars", divisions); });
    });
}

namespace {

// Centres the next item of `height` in the current table row.
void centre_in_row(float height, float row_height) {
    // A 14-point item in a 26-point row moves down 6 points. The lower bound of 0 keeps an item
    // taller than the row from being pushed up into the row above.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (row_height - height) * 0.5f));
}

// For the figure columns. Both tables give their first column the stretch flag instead, so the
// names take up whatever width these leave.
void fixed_column(const char* name, float width) {
    ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize,
                            width);
}

void team_name_cell(std::string_view name, float row_height) {
    const TextStyle style{FontFamily::Semibold, 12.5f, palette::kBodyText};
    centre_in_row(text_size(name, style).y, row_height);
    label(name, style);
}

}  // namespace

void clan_battle_table(std::string_view title, std::span<const DivisionRow> rows) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    caption_heading(title);
    at_least_tall(kClanCardMinHeight, [&] {
        if (rows.empty()) {
            vertical_space(kEmptyNoteSpace);
            const TextStyle style{FontFamily::Proportional, 13.0f, palette::kMutedText};
            constexpr std::string_view kNote = "No Clan Battles this season.";
            centre_next(text_size(kNote, style).x);
            label(kNote, style);
            return;
        }
        // When BeginTable returns false, EndTable must not be called, so returning here is
        // required and not just a shortcut.
        if (!ImGui::BeginTable("clan_wars", 4, ImGuiTableFlags_RowBg)) return;
        ImGui::TableSetupColumn("TEAM", ImGuiTableColumnFlags_WidthStretch);
        fixed_column("LEAGUE", 96.0f);
        fixed_column("BATTLES", 64.0f);
        fixed_column("WR", 64.0f);
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderRowHeight);
        // The flag marks right-aligned captions, used for the numeric columns. The order must
        // match the column setup above, since each caption simply goes into the next column.
        const std::array<std::pair<const char*, bool>, 4> headers = {
            {{"TEAM", false}, {"LEAGUE", false}, {"BATTLES", true}, {"WR", true}}};
        for (const auto& [text, right] : headers) {
            ImGui::TableNextColumn();
            table_header_cell(text, right);
        }
        int index = 0;
        for (const DivisionRow& division : rows) {
            const ClanBattleRow row = clan_battle_row(division);
            // The row index is the ID scope because team names may repeat. Each push needs its
            // PopID at the end of the loop body, so do not add a `continue` between them.
            ImGui::PushID(index++);
            ImGui::TableNextRow(0, kBodyRowHeight);
            ImGui::TableNextColumn();
            team_name_cell(row.team, kBodyRowHeight);
            ImGui::TableNextColumn();
            if (row.league_key) {
                // The capitalised text is built once because the chip is measured first, to centre
                // it, and then drawn from the same string.
                const std::string chip = unicode_upper(league_name(*row.league_key));
                centre_in_row(tinted_chip_size(chip).y, kBodyRowHeight);
                tinted_chip(chip, league_color(*row.league_key));
            } else {
                const TextStyle style{FontFamily::Proportional, 12.0f, row.league_text_colour};
                centre_in_row(text_size(row.league_text, style).y, kBodyRowHeight);
                label(row.league_text, style);
            }
            ImGui::TableNextColumn();
            table_cell_text(row.battles, palette::kBrightText);
            ImGui::TableNextColumn();
            table_cell_text(row.win_rate, row.win_rate_colour);
            ImGui::PopID();
        }
        ImGui::EndTable();
    });
}

void clan_recruitment_panel(std::string_view title, const ClanRecruitment& recruitment,
                            const RecruitLinks& links) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    caption_heading(title);
    stat_card_row(recruitment_figures(recruitment));

    const std::vector<RecruitCandidate>& candidates = recruitment.top_candidates;
    // The figures above stay; only the caption, rule and table are dropped when there are no
    // candidates.
    if (candidates.empty()) return;
    vertical_space(12.0f);
    label(caption_text("TOP CANDIDATES"));
    accent_rule();
    vertical_space(6.0f);

    if (!ImGui::BeginTable("recruit_candidates", 4, ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupColumn("PLAYER", ImGuiTableColumnFlags_WidthStretch);
    fixed_column("PR", 80.0f);
    fixed_column("WIN RATE", 96.0f);
    fixed_column("BATTLES", 90.0f);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderRowHeight);
    const std::array<std::pair<const char*, bool>, 4> headers = {
        {{"PLAYER", false}, {"PR", true}, {"WIN RATE", true}, {"BATTLES", true}}};
    for (const auto& [text, right] : headers) {
        ImGui::TableNextColumn();
        table_header_cell(text, right);
    }
    // Both are only noted during the loop and acted on after EndTable: the outline then lies over
    // the finished table, and the opener runs outside the table and ID scopes.
    std::optional<Rect> hovered_link;
    std::optional<std::string> clicked_link;
    int index = 0;
    for (const RecruitCandidate& candidate : candidates) {
        const RecruitRow row = recruit_row(candidate);
        const std::optional<std::string> link = recruit_link(candidate, links.site_host);
        // Every row's Selectable has the same hidden label, so without this scope they would share
        // one ID and clicks could not be told apart.
        ImGui::PushID(index);
        ImGui::TableNextRow(0, kBodyRowHeight);
        ImGui::TableNextColumn();
        // The whole row senses the pointer (the toolkit's hover background); the cells are drawn
        // over it.
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        // The text after "##" is not drawn. Spanning all columns makes the whole row one target,
        // and the overlap flag lets the cells drawn later share its area.
        const bool clicked = ImGui::Selectable(
            "##candidate", false,
            ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
            ImVec2(0.0f, kBodyRowHeight));
        // ImGui reports the rectangle of the last item, so this and the hover test below must come
        // before any cell is drawn.
        const Rect row_rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        // A row without a link still gets the hover background from the Selectable, but a click on
        // it does nothing.
        if (link) {
            record_widget(fmt::format("recruit_row/{}", index), row_rect);
            if (ImGui::IsItemHovered()) {
                hovered_link = row_rect;
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            }
            if (clicked) clicked_link = link;
        }
        // The Selectable has moved the cursor below itself; going back to the saved position puts
        // the name on top of it in the same cell.
        ImGui::SetCursorScreenPos(cell);
        team_name_cell(row.name, kBodyRowHeight);
        ImGui::TableNextColumn();
        table_cell_text(row.pr, row.pr_colour);
        ImGui::TableNextColumn();
        table_cell_text(row.win_rate, row.win_rate_colour);
        ImGui::TableNextColumn();
        table_cell_text(row.battles, palette::kBrightText);
        ImGui::PopID();
        ++index;
    }
    ImGui::EndTable();
    if (hovered_link) {
        // A 1-point outline inside the row, inset 1 point at the sides and half a point at the
        // top and bottom, over the table.
        const Rect outline{ImVec2(hovered_link->min.x + 1.5f, hovered_link->min.y + 1.0f),
                           ImVec2(hovered_link->max.x - 1.5f, hovered_link->max.y - 1.0f)};
        Painter::window().rect_stroke(outline, palette::kAccent * 0.4f, 1.0f, 7.0f);
    }
    // The opener may be left empty; calling an empty std::function throws, hence the test.
    if (clicked_link && links.open_url) links.open_url(*clicked_link);
}

// ---- Drawing: the view ----

void show_clan_dashboard(SignInSlots sign_in, const AnswerSlot<ClanDashboardAnswer>& dashboard,
                         bool demo, const RecruitLinks& links, WindowRequests& window) {
    // Points into `dashboard`, so it is valid for this call only; null means that no answer has
    // been decoded yet.
    const ClanDashboardAnswer* answer = dashboard.record ? &*dashboard.record : nullptr;
    const bool loading = answer != nullptr && answer->loading;
    // A decoded answer speaks for itself, and the slot's own error is then not consulted. Without
    // a record, a slot error becomes a full sentence with a shortened reason, and an empty slot
    // error leaves the text empty.
    const std::string error = answer != nullptr         ? answer->error
                              : dashboard.error.empty() ? std::string()
                                                        : "Couldn't load the clan dashboard: " +
                                                              short_reason(dashboard.error);
    // A true result means the banner has taken the tab's place, so nothing below may draw.
    if (answer_banner(sign_in, loading, error, IconKind::Shield, "Clan dashboard", window)) return;
    // Also taken for an answer that carries no stats, which is what makes the dereference of
    // `stats` below valid.
    if (answer == nullptr || !answer->stats) {
        // Before the first answer: the header of a dashboard that knows nothing.
        ClanStats blank;
        // Cleared explicitly so that no default region from a fresh record appears in the empty
        // header.
        blank.region.clear();
        clan_header_block(blank, std::nullopt, demo, window);
        return;
    }
    const ClanStats& stats = *answer->stats;
    if (const auto notice = clan_notice(stats, demo)) notice_banner(*notice);
    clan_header_block(stats, answer->member_count, demo, window);
    vertical_space(20.0f);

    // This flag, not the values, decides: an activity section with every count missing still gets
    // its card, filled with dashes.
    if (answer->has_activity) {
        const std::vector<StatCard> figures = activity_figures(stats.activity, stats.wr_trends);
        section_card([&] { clan_stat_tiles("Activity", figures); });
        vertical_space(20.0f);
    }
    // One non-empty list is enough to show the row. When both are empty the whole row goes,
    // together with the gap after it.
    if (!stats.wr_trends.empty() || !stats.divisions.empty()) {
        clan_trend_panel(stats.wr_trends, stats.divisions, window);
        vertical_space(20.0f);
    }
    if (answer->has_recruitment)
        section_card([&] { clan_recruitment_panel("Recruitment", stats.recruitment, links); });
}

}  // namespace tidebell::ui
