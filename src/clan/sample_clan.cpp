/*
 * Builds a demo dashboard from one number between 0 and 96 that is summed from the clan tag. Each
 * figure is a base plus a remainder of that number, with no clock or random source, so a tag gives
 * the same dashboard on every call. The tag is upper-cased only for the sum, so "abc" and "ABC"
 * share their figures while each keeps its own spelling. Fields not set here keep what
 * clan_stats_default gives them.
 */
#include "clan/sample_clan.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "clan/clan_records.hpp"
#include "clan/clan_team_rows.hpp"
#include "core/lenient_json.hpp"
#include "core/text_util.hpp"
#include "core/unicode_case.hpp"

namespace tidebell {

namespace {

// The sample's seed: the code points of the upper-cased tag summed, modulo 97.
std::int64_t sample_seed(std::string_view tag) {
    const std::string upper = unicode_upper(tag);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(upper.data(), static_cast<int32_t>(upper.size())));
    std::int64_t sum = 0;
    // moveIndex32 steps by whole code points, so a character stored as a surrogate pair is added
    // once. "CLAN" sums to 67 + 76 + 65 + 78 = 286, and 286 % 97 gives 92.
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        sum += text.char32At(i);
    return sum % 97;
}

constexpr std::array<const char*, 5> kSampleNicknames = {"Tidewarden", "SaltyAnchor", "Keelbreaker",
                                                         "Mistrunner", "HarborOwl_7"};
constexpr std::array<std::int64_t, 5> kCandidateOffsets = {0, 13, 26, 39, 52};

}  // namespace

ClanStats clan_ratings_view(std::string_view tag, std::string_view region) {
    std::string trimmed(trim_unicode(tag));
    if (trimmed.empty()) trimmed = "CLAN";
    const std::int64_t v = sample_seed(trimmed);
    // The remainder alone could reach 59, so the count is capped at 50. With at least 42 members
    // and at most 11 idle, the active count stays positive and the percentage below never divides
    // by zero. Seed 92 gives 44 members, 8 idle and 81.8 percent.
    const std::int64_t members = std::min<std::int64_t>(42 + v % 18, 50);
    const std::int64_t idle = v % 12;
    const double reference = 50.5 + static_cast<double>(v % 16);
    const std::int64_t week_battles = 18 + v % 22;

    ClanStats stats = clan_stats_default();
    stats.tag = trimmed;
    stats.region = std::string(region);
    stats.mock = true;

    ClanActivity& activity = stats.activity;
    activity.members_total = members;
    activity.members_active = members - idle;
    activity.participation_pct =
        one_decimal(static_cast<double>(members - idle) / static_cast<double>(members) * 100.0);
    activity.battles_last_7d = week_battles;
    // Starting from three times the week keeps the 30-day count above the 7-day one.
    activity.battles_last_30d = 3 * week_battles + v % 40;

    // The last row reuses the reference rate and the week's battles, so the trend ends on the same
    // battle count as the activity block.
    stats.wr_trends = {
        {"Week -4", one_decimal(reference - 4.2), 12 + v % 8},
        {"Week -3", one_decimal(reference - 2.1), 14 + v % 6},
        {"Week -2", one_decimal(reference + 1.4), 16 + v % 5},
        {"Last Week", one_decimal(reference + 0.6), 18 + v % 7},
        {"This Week", reference, week_battles},
    };

    ClanRecruitment& recruitment = stats.recruitment;
    recruitment.suggested_min_pr = 1450.0 + static_cast<double>(v % 80);
    recruitment.avg_recruit_wr = one_decimal(53.0 + 0.4 * static_cast<double>(v % 8));
    recruitment.suggested_min_wr = 52.0 + 0.5 * static_cast<double>(v % 5);
    for (std::size_t i = 0; i < kSampleNicknames.size(); ++i) {
        // Runs from 0.0 to 1.0 in tenths. The offsets leave 0, 2, 4, 6 and 8 modulo 11, so the
        // five candidates always differ. Seed 92 gives the first one 0.4, hence a rating of 1940
        // and a win rate of 55.2.
        const double y = static_cast<double>((v + kCandidateOffsets[i]) % 11) / 10.0;
        RecruitCandidate candidate;
        candidate.name = kSampleNicknames[i];
        candidate.account_pr = std::round(1100.0 * y + 1500.0);
        candidate.win_rate = one_decimal(8.0 * y + 52.0);
        candidate.battles = 3200 + 40 * v + 640 * static_cast<std::int64_t>(i);
        recruitment.top_candidates.push_back(std::move(candidate));
    }

    const std::string separator(kLabelSeparator);
    // The rank appears twice, inside the label and as a number, so both expressions must change
    // together.
    stats.divisions = {
        DivisionRow{"Alpha", static_cast<double>(51 + v % 7), 90 + v % 20,
                    "I" + separator + std::to_string(20 + v % 12), 20 + v % 12, "Hurricane"},
        DivisionRow{"Bravo", static_cast<double>(49 + v % 9), 100 + v % 28,
                    "II" + separator + std::to_string(5 + v % 10), 5 + v % 10, "Typhoon"},
    };
    return stats;
}

}  // namespace tidebell
