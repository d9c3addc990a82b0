#include "battlelog/match_log.hpp"

#include <cmath>
#include <functional>

#include "battlelog/json_lines.hpp"
#include "core/crash_log.hpp"
#include "core/files.hpp"
#include "core/json_members.hpp"

namespace tidebell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Entries with fewer PR values on a side say too little about that team.
constexpr std::size_t kMinTeamPrValues = 4;

std::vector<double> number_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::vector<double>() : json_numbers(*it);
}

std::optional<bool> outcome_of(const json& entry) {
    auto it = entry.find("outcome");
    if (it == entry.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

}  // namespace

json match_log_entry_json(const MatchLogEntry& entry) {
    json out = json::object();
    out["ally_cls"] = entry.ally_cls;
    out["ally_pr"] = entry.ally_pr;
    out["enemy_cls"] = entry.enemy_cls;
    out["enemy_pr"] = entry.enemy_pr;
    out["key"] = entry.key;
    out["mode"] = entry.mode;
    out["outcome"] = entry.outcome ? json(*entry.outcome) : json(nullptr);
    out["region"] = entry.region;
    return out;
}

fs::path match_log_path() {
    return config_dir() / "match_log.jsonl";
}

std::vector<json> read_match_log() {
    return read_json_lines(match_log_path()).values;
}

// --- Writing -----------------------------------------------------------------------------------

TeamLists collect_team_lists(const json& status, std::string_view team_key) {
    TeamLists lists;
    if (!status.is_object()) return lists;
    auto team = status.find(team_key);
    if (team == status.end() || !team->is_array()) return lists;
    for (const auto& player : *team) {
        if (!player.is_object() || bool_member(player, "is_bot")) continue;
        auto cls = player.find("ship_class");
        if (cls != player.end() && cls->is_string() &&
            !cls->get_ref<const std::string&>().empty()) {
            lists.classes.push_back(cls->get<std::string>());
        }
        auto stats = player.find("stats");
        if (stats == player.end() || !stats->is_object()) continue;
        // The account-wide rating says more about the player than one ship's.
        for (const char* key : {"account_pr", "pr"}) {
            auto pr = stats->find(key);
            if (pr != stats->end() && pr->is_number()) {
                lists.prs.push_back(pr->get<double>());
                break;
            }
        }
    }
    return lists;
}

namespace {

// The battle's key when the status shows an active battle whose roster is fully loaded.
std::optional<std::string> loggable_key(const json& status) {
    if (!status.is_object() || !bool_member(status, "active")) return std::nullopt;
    if (bool_member(status, "roster_enriching")) return std::nullopt;
    std::string key = text_member(status, "date_time");
    if (key.empty()) return std::nullopt;
    return key;
}

std::optional<MatchLogEntry> entry_for_key(const json& status, std::string key) {
    TeamLists allies = collect_team_lists(status, "allies");
    TeamLists enemies = collect_team_lists(status, "enemies");
    // No human enemy with a class: a battle against bots, which says nothing about matchmaking.
    if (enemies.classes.empty()) return std::nullopt;
    MatchLogEntry entry;
    entry.ally_cls = std::move(allies.classes);
    entry.ally_pr = std::move(allies.prs);
    entry.enemy_cls = std::move(enemies.classes);
    entry.enemy_pr = std::move(enemies.prs);
    entry.key = std::move(key);
    entry.mode = text_member(status, "mode");
    entry.region = text_member(status, "region");
    return entry;
}

}  // namespace

void match_log_entry_from_battle(const json& status) {
    auto key = loggable_key(status);
    if (!key) return;
    // A battle skipped here (no enemy class yet, as while the ship database is still empty)
    // is looked at again on the next poll: its key is claimed only for the line written.
    auto entry = entry_for_key(status, *key);
    if (!entry) return;
    fs::path path = match_log_path();
    JsonLinesFile& file = json_lines_file(path);
    // A failed append is not retried in this run.
    if (!claim_json_lines_key(file, path, "key", *key)) return;
    std::lock_guard guard(file.write_lock);
    // Appends of two running copies go side by side (each line is one write to the end); a
    // rewrite of the other copy's waits until this line is in.
    FileLock shared(path, FileLock::Mode::Shared);
    if (!shared.held()) {
        log_error("match_log", "battle not logged: " + shared.error());
        return;
    }
    append_json_line(path, match_log_entry_json(*entry));
}

void fill_match_log_outcomes(const std::map<std::string, bool>& won_by_key) {
    if (won_by_key.empty()) return;
    fs::path path = match_log_path();
    JsonLinesFile& file = json_lines_file(path);
    // Read, change and rewrite under the write lock: a line appended in between would be lost.
    std::lock_guard guard(file.write_lock);
    // The other running copies' appends and rewrites wait too, across the read and the rewrite.
    FileLock exclusive(path, FileLock::Mode::Exclusive);
    if (!exclusive.held()) {
        log_error("match_log", "outcomes not written: " + exclusive.error());
        return;
    }
    JsonLinesRead read = read_json_lines(path);
    // Rewriting only the newest part of an oversized log would throw the rest away.
    if (!read.readable || !read.whole_file) return;
    bool changed = false;
    for (auto& value : read.values) {
        if (!value.is_object()) continue;
        auto outcome = value.find("outcome");
        if (outcome != value.end() && !outcome->is_null()) continue;
        auto key = value.find("key");
        if (key == value.end() || !key->is_string()) continue;
        auto won = won_by_key.find(key->get_ref<const std::string&>());
        if (won == won_by_key.end()) continue;
        value["outcome"] = won->second;
        changed = true;
    }
    if (changed) rewrite_json_lines(path, read.values);
}

// --- Reading -----------------------------------------------------------------------------------

std::vector<double> json_numbers(const json& array) {
    std::vector<double> numbers;
    if (!array.is_array()) return numbers;
    for (const auto& element : array) {
        if (element.is_number()) numbers.push_back(element.get<double>());
    }
    return numbers;
}

namespace {

// Calls `visit` with every line of the log that parses, one at a time: the readers below keep
// only what they take from each line.
void visit_match_log(const std::function<void(json&&)>& visit) {
    if (auto text = read_json_lines_text(match_log_path())) for_each_json_line(text->text, visit);
}

std::optional<PrSample> pr_sample_of(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto won = outcome_of(entry);
    if (!won) return std::nullopt;
    std::vector<double> allies = number_member(entry, "ally_pr");
    std::vector<double> enemies = number_member(entry, "enemy_pr");
    if (allies.size() < kMinTeamPrValues || enemies.size() < kMinTeamPrValues) {
        return std::nullopt;
    }
    return PrSample{mean(allies) - mean(enemies), *won};
}

}  // namespace

std::vector<PrSample> pr_samples_from_log(const std::vector<json>& log) {
    std::vector<PrSample> samples;
    for (const auto& entry : log) {
        if (auto sample = pr_sample_of(entry)) samples.push_back(*sample);
    }
    return samples;
}

std::vector<PrSample> match_log_pr_samples() {
    std::vector<PrSample> samples;
    visit_match_log([&](json&& entry) {
        if (auto sample = pr_sample_of(entry)) samples.push_back(*sample);
    });
    return samples;
}

std::optional<SkillSpread> skill_spread(const std::vector<double>& prs) {
    if (prs.size() < kMinTeamPrValues) return std::nullopt;
    double m = mean(prs);
    double squares = 0.0;
    for (double v : prs)
        squares += (v - m) * (v - m);
    double deviation = std::sqrt(squares / static_cast<double>(prs.size()));
    if (deviation < 250.0) return SkillSpread::Even;
    if (deviation < 450.0) return SkillSpread::Mixed;
    return SkillSpread::Polarised;
}

namespace {

class SpreadSummary {
  public:
    void add(const json& entry) {
        if (!entry.is_object()) return;
        auto spread = skill_spread(number_member(entry, "ally_pr"));
        if (!spread) return;
        Bucket& bucket = buckets_[static_cast<int>(*spread)];
        ++bucket.battles;
        if (auto won = outcome_of(entry)) {
            ++bucket.decided;
            if (*won) ++bucket.wins;
        }
    }

    json to_json() const {
        json out = json::array();
        for (const auto& bucket : buckets_) {
            json win_rate = nullptr;
            if (bucket.decided > 0) {
                double per_mille =
                    static_cast<double>(bucket.wins) / static_cast<double>(bucket.decided) * 1000.0;
                win_rate = std::round(per_mille) / 10.0;
            }
            out.push_back(
                {{"battles", bucket.battles}, {"label", bucket.label}, {"winRate", win_rate}});
        }
        return out;
    }

  private:
    struct Bucket {
        const char* label;
        long long battles = 0;
        long long decided = 0;
        long long wins = 0;
    };
    Bucket buckets_[3] = {{"Even"}, {"Mixed"}, {"Polarised"}};
};

}  // namespace

json summary_from_log(const std::vector<json>& log) {
    SpreadSummary summary;
    for (const auto& entry : log)
        summary.add(entry);
    return summary.to_json();
}

json match_log_summary() {
    SpreadSummary summary;
    visit_match_log([&](json&& entry) { summary.add(entry); });
    return summary.to_json();
}

}  // namespace tidebell
