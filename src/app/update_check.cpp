/*
 * Compares version texts, decides whether a fetched manifest offers something newer than the
 * running build, and words the result for the window. Version texts are first prepared (trimmed,
 * leading "v"s off), then parsed into number lists that vector comparison orders. The functions
 * that fetch are thin: they hand the fetched result to a deciding function that takes it as a
 * parameter, so each decision can be run without a network. Release notes pass through
 * notes_summary and then shorten_summary before they join the notice title. No state is kept
 * between calls.
 */
#include "app/update_check.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/crash_log.hpp"
#include "core/decimal.hpp"
#include "core/text_util.hpp"
#include "core/version.hpp"

namespace tidebell {

namespace {

// Calls `visit(code point, its bytes)` for each code point of UTF-8 text; an invalid sequence
// comes as a negative code point.
template <typename Visit>
void for_each_code_point(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // U8_NEXT moves `at` past at least one byte even for an invalid sequence, so the loop ends
        // and `visit` still gets those bytes.
        U8_NEXT(bytes, at, length, c);
        visit(c,
              text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
}

bool is_white_space(UChar32 c) {
    // An invalid sequence counts as ordinary text, so its bytes are copied instead of being folded
    // into a blank.
    return c >= 0 && u_isUWhiteSpace(c);
}

// The text with every run of white space replaced by one blank.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool in_run = false;
    for_each_code_point(text, [&](UChar32 c, std::string_view bytes) {
        if (is_white_space(c)) {
            // The first white space of a run writes the blank and the rest are swallowed: "a \t b"
            // becomes "a b".
            if (!in_run) out += ' ';
            in_run = true;
        } else {
            out += bytes;
            in_run = false;
        }
    });
    return out;
}

// The leading run of "*", "-" and "•" removed.
std::string_view without_bullets(std::string_view line) {
    static constexpr std::string_view kBullet = "\xE2\x80\xA2";
    // Stops at the first other character, blanks included: "**Fix" becomes "Fix", while "- * x"
    // becomes " * x".
    while (!line.empty()) {
        if (line.front() == '*' || line.front() == '-') {
            line.remove_prefix(1);
        } else if (line.substr(0, kBullet.size()) == kBullet) {
            line.remove_prefix(kBullet.size());
        } else {
            break;
        }
    }
    return line;
}

// The first line of the notes that is not blank, made a one-line summary.
std::string notes_summary(std::string_view notes) {
    for (;;) {
        const std::size_t end = notes.find('\n');
        // On the last line `end` is npos, and substr then takes all that is left.
        std::string_view line = notes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_unicode(line);
        // Trimmed a second time because removing the bullet exposes the blank behind it: "- Fixed
        // the tray" becomes "Fixed the tray".
        if (!line.empty()) return collapse_white_space(trim_unicode(without_bullets(line)));
        if (end == std::string_view::npos) break;
        notes.remove_prefix(end + 1);
    }
    return {};
}

constexpr std::size_t kSummaryChars = 110;

// The summary cut to 109 characters and "…" when longer than 110.
std::string shorten_summary(std::string summary) {
    std::size_t chars = 0;
    std::size_t cut = std::string::npos;
    std::size_t offset = 0;
    for_each_code_point(summary, [&](UChar32, std::string_view bytes) {
        // Remembers the byte offset at which the 110th code point starts. A text of 111 code
        // points keeps its first 109 and gains "…", 110 in all; one of exactly 110 is returned
        // whole.
        if (chars == kSummaryChars - 1) cut = offset;
        ++chars;
        offset += bytes.size();
    });
    if (chars <= kSummaryChars) return summary;
    // More than 110 code points were visited, so `cut` has been set. It lies on a code point
    // boundary, so no UTF-8 sequence is split.
    summary.resize(cut);
    return summary + "\xE2\x80\xA6";
}

// The leading dotted number of a version text, as numbers.
std::optional<std::vector<std::uint64_t>> leading_version(std::string_view prepared) {
    // "1.8.25-hotfix" is read as "1.8.25". A text that starts with another character leaves an
    // empty piece, which parse_version refuses.
    const std::size_t end = prepared.find_first_not_of("0123456789.");
    return parse_version(prepared.substr(0, end));
}

}  // namespace

// --- Versions ---------------------------------------------------------------------------------

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    while (true) {
        const std::size_t dot = text.find('.');
        auto number = parse_decimal_u64(trim_unicode(text.substr(0, dot)));
        // One unreadable piece rejects the whole text, so callers never compare a partial list.
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    // Makes "1.8" equal to "1.8.0". Lists that are already longer keep their length.
    while (numbers.size() < 3)
        numbers.push_back(0);
    return numbers;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view prepared_version(std::string_view text) {
    text = trim_unicode(text);
    while (!text.empty() && text.front() == 'v')
        text.remove_prefix(1);
    return text;
}

bool same_version(std::string_view a, std::string_view b) {
    a = prepared_version(a);
    b = prepared_version(b);
    auto left = parse_version(a);
    auto right = parse_version(b);
    // "v1.8" and "1.8.0" are the same version here. If either side fails to parse, the texts
    // themselves must match.
    if (left && right) return *left == *right;
    return a == b;
}

bool is_newer_release(std::string_view published, std::string_view running) {
    published = prepared_version(published);
    running = prepared_version(running);
    auto release = parse_version(published);
    auto current = parse_version(running);
    if (release && current) return *release > *current;
    // A suffix such as "-hotfix" or "-rc1" says nothing about order; its number does. Anything
    // without a readable number is never offered: a signed older build must not replace a newer.
    if (!release) release = leading_version(published);
    // Just the side that did not parse falls back to its leading number; the other keeps its full
    // list.
    if (!current) current = leading_version(running);
    // Strictly greater, so a published "1.8.25-hotfix" is not offered to a running 1.8.25, while
    // "1.9.0-rc1" is, as 1, 9, 0. If either side still has no number, the answer is no.
    return release && current && *release > *current;
}

// --- The check --------------------------------------------------------------------------------

UpdateCheckOutcome update_check_outcome(const ManifestResult& fetched, std::string_view running) {
    if (const auto* failure = std::get_if<std::string>(&fetched)) {
        // The window says it in plain words; what went wrong is kept here.
        log_error("update_check", "update check failed: " + *failure);
        return UpdateCheckFailed{*failure};
    }
    const auto& manifest = std::get<UpdateManifest>(fetched);
    if (is_newer_release(manifest.version, running)) return manifest;
    return UpToDate{};
}

UpdateCheckOutcome check_for_update() {
    return update_check_outcome(fetch_update_manifest(), kVersion);
}

// --- Release notes and the notice -------------------------------------------------------------

std::optional<std::string> release_notes_in(const ManifestResult& fetched,
                                            std::string_view version) {
    const auto* manifest = std::get_if<UpdateManifest>(&fetched);
    // The manifest may describe another release than the one asked for; its notes must not be
    // shown under this version.
    if (manifest == nullptr || manifest->notes.empty() ||
        !same_version(manifest->version, version)) {
        return std::nullopt;
    }
    return manifest->notes;
}

std::optional<std::string> release_notes_for(std::string_view version) {
    return release_notes_in(fetch_update_manifest(), version);
}

std::string update_done_message(std::string_view version, std::string_view notes) {
    // Preparing the version first keeps a text such as "v1.8.26" from giving a doubled "v".
    std::string title = "Updated to v" + std::string(prepared_version(version));
    std::string summary = shorten_summary(notes_summary(notes));
    if (summary.empty()) return title;
    return title + " \xE2\x80\x94 " + summary;
}

UpdateNoticePlan update_notice_plan(const std::optional<std::string>& last_seen,
                                    std::string_view running) {
    const std::string_view stored = last_seen ? trim_unicode(*last_seen) : std::string_view();
    running = trim_unicode(running);
    UpdateNoticePlan plan;
    // No notice without a known earlier version, or when the version is unchanged. The texts may
    // still differ, as with "1.8" stored and "1.8.0" running; the stored one is then brought up to
    // date quietly.
    if (stored.empty() || running.empty() || same_version(stored, running)) {
        if (stored != running) plan.store_last_seen = std::string(running);
        return plan;
    }
    // store_last_seen stays empty on this path: storing the version now would lose the notice if
    // the program ended before showing it.
    plan.queue_notice_task = true;
    return plan;
}

// --- Status text ------------------------------------------------------------------------------

std::string update_status_text(const UpdateState& state) {
    if (const auto* downloading = std::get_if<UpdateDownloading>(&state)) {
        // A total of zero is treated like a missing one, which also keeps the division below from
        // dividing by zero.
        if (!downloading->total || *downloading->total == 0) return "Downloading\xE2\x80\xA6";
        // Capped at 1 so that more bytes than announced still read as 100%.
        const float share = std::min(1.0f, static_cast<float>(downloading->downloaded) /
                                               static_cast<float>(*downloading->total));
        // nearbyint rounds an exact half to the even neighbour.
        const auto percent = static_cast<int>(std::nearbyint(share * 100.0f));
        return "Downloading  " + std::to_string(percent) + "%";
    }
    if (std::holds_alternative<UpdateChecking>(state)) return "Checking\xE2\x80\xA6";
    if (std::holds_alternative<UpdateVerifying>(state)) return "Verifying\xE2\x80\xA6";
    if (std::holds_alternative<UpdateRestarting>(state)) return "Restarting\xE2\x80\xA6";
    return "Update failed";
}

// --- Jobs -------------------------------------------------------------------------------------

std::string update_check_task(std::string_view running_version) {
    const std::optional<std::string> notes = release_notes_for(running_version);
    // Without notes, whether the fetch failed or the manifest describes another version, the
    // message is the title alone.
    return update_done_message(running_version, notes.value_or(std::string()));
}

void update_check_job(const std::function<void(const UpdateManifest&)>& offer_update,
                      const std::function<void(UpdateCheckOutcome)>& store_result) {
    UpdateCheckOutcome outcome = check_for_update();
    // `newer` points into `outcome`, so the offer must be made before the outcome is moved away
    // below.
    if (const auto* newer = std::get_if<UpdateManifest>(&outcome)) offer_update(*newer);
    store_result(std::move(outcome));
}

}  // namespace tidebell
