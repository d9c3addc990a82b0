/*
 * Locates the game's installation folders and the folder its replays are written to. Sources such
 * as the registry, launcher records, drive roots and Steam libraries are turned into untested
 * candidate paths by find_game_install; find_replays_dir then runs them through
 * qualifying_replays_dir, and the first that passes wins. detect_replays_dir takes the other way
 * in: it starts from a running client and follows that client's own settings files. Order carries
 * meaning throughout, since earlier candidates take precedence and dedupe_paths keeps the first of
 * equal texts. The state kept between calls is the running-client cache, guarded by its mutex.
 */
#include "game/paths.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/decimal.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/text_util.hpp"
#include "platform/platform.hpp"
#include "settings/config.hpp"
#include "settings/settings.hpp"

namespace tidebell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExe64 = "WorldOfWarships64.exe";
constexpr std::string_view kExe32 = "WorldOfWarships.exe";
constexpr auto kRunningCacheLifetime = std::chrono::seconds(20);
// Launcher records are short paths; anything longer is not one.
constexpr std::size_t kMaxLauncherRecord = 499;
// Settings files of the game are small; a larger file is not what we look for.
constexpr std::uintmax_t kMaxSettingsFile = 4 * 1024 * 1024;

// ASCII letters alone are folded. Comparing the sizes first settles texts of different length
// without building lowered copies.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing;
// is_dir works the same way.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// The path without a trailing separator, so that filename() names its last component.
fs::path without_trailing_separator(const fs::path& p) {
    // "/g/replays/" has an empty filename, so its parent "/g/replays" is returned. The root "/"
    // also has an empty filename but is its own parent, so it is handed back as it is.
    if (p.has_filename() || !p.has_parent_path() || p == p.root_path()) return p;
    return p.parent_path();
}

// Windows path texts (from the environment, the registry or launcher files) are joined with
// a backslash, as Windows would; everything else is a Linux path.
bool is_windows_text(const fs::path& base) {
    const std::string& text = base.native();
    // One forward slash is enough to make the text a Linux path: "C:\Games" and "D:" count as
    // Windows texts, "C:/Games" and "/home/u/.wine/dosdevices/c:" do not.
    if (text.find('/') != std::string::npos) return false;
    bool drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
                 text[1] == ':';
    return drive || text.find('\\') != std::string::npos;
}

fs::path join(const fs::path& base, std::string_view name) {
    if (is_windows_text(base)) {
        std::string text = base.native();
        // "D:" and "Games" give "D:\Games", while "D:\" keeps its single backslash.
        if (!text.empty() && text.back() != '\\') text += '\\';
        text += name;
        return fs::path(text);
    }
    return base / std::string(name);
}

// A whole file as text, when it exists, is not too large and is valid UTF-8.
std::optional<std::string> read_utf8_file(const fs::path& path) {
    FileRead read = read_file_capped(path, kMaxSettingsFile);
    if (!read.ok() || !is_valid_utf8(read.bytes)) return std::nullopt;
    // bytes is a member of a local, not a local itself, so without the move the whole text would
    // be copied.
    return std::move(read.bytes);
}

// The fallback stands in only when env_text yields nothing; a value that is present but empty is
// returned unchanged.
std::string text_from_env(const char* name, const std::string& fallback) {
    auto value = env_text(name);
    return value ? *value : fallback;
}

fs::path home_folder() {
    if (auto v = env_text("USERPROFILE"); v && !v->empty()) return *v;
    if (auto v = env_text("HOME"); v && !v->empty()) return *v;
    auto drive = env_text("HOMEDRIVE");
    auto path = env_text("HOMEPATH");
    // The two parts are joined as plain text because HOMEPATH begins with its own separator: "C:"
    // and "\Users\me" give "C:\Users\me".
    if (drive && path) return fs::path(*drive + *path);
    return ".";
}

// Empty text is refused, so a path component without a name cannot pass for a build number.
bool all_ascii_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `path`, with "." and ".." resolved as text, lies at or below `folder`.
bool lies_within(const fs::path& path, const fs::path& folder) {
    // With folder "/g", "/g/replays" gives "replays" and "/g" itself gives ".", both accepted;
    // "/g/../x" becomes "/x", gives "../x" and is refused. An absolute and a relative path have no
    // relation, which shows as an empty result. Symbolic links are not followed, since this is
    // text work.
    fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// --- Running-client cache --------------------------------------------------------------------

struct RunningGameCache {
    // Guards the three fields below. It is not recursive, so nothing called while it is held may
    // enter the cache again.
    std::mutex mutex;
    // Empty until the first scan and after a reset, which forces the next caller to scan.
    std::optional<std::chrono::steady_clock::time_point> scanned_at;
    std::vector<fs::path> folders;
    SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
};

RunningGameCache& running_cache() {
    // Built on first use, with initialisation that the language makes thread-safe, so callers in
    // different threads get one cache.
    static RunningGameCache cache;
    return cache;
}

// Goes from process to game folder: the executable's name picks the process, its image path gives
// the folder, and game_root_of climbs from there, for example from G/bin/123/bin64 to G.
std::vector<fs::path> scan_running_games() {
    std::vector<fs::path> answer;
    auto* processes = platform::current().processes;
    if (processes == nullptr) return answer;
    for (const auto& process : processes->snapshot()) {
        if (!equals_ignore_case(process.exe_name, kExe64) &&
            !equals_ignore_case(process.exe_name, kExe32)) {
            continue;
        }
        if (process.image_path.empty()) continue;
        fs::path folder = process.image_path.parent_path();
        if (folder.empty()) continue;
        fs::path root = game_root_of(canonical_path(folder));
        // game_root_of hands its input back when it recognises nothing, so the result still has to
        // show a game executable or a marker file.
        if (!has_game_executable(root) && !looks_like_game_dir(root)) continue;
        // Two clients started from one installation give the same root, which is listed once at
        // its first position.
        if (std::find(answer.begin(), answer.end(), root) == answer.end()) answer.push_back(root);
    }
    return answer;
}

// --- Installation candidates -----------------------------------------------------------------

void add_game_center(const fs::path& game_center, std::vector<fs::path>& out) {
    for (const auto& app : list_dir(join(game_center, "apps"))) {
        // rfind with position 0 is a starts-with test, so a folder name with any ending after
        // "wows" passes.
        if (ascii_lower(app.path().filename().string()).rfind("wows", 0) != 0) continue;
        for (const auto& record : list_dir(app.path())) {
            // No file name marks a record: each entry of the folder is tried, and what is
            // readable, valid UTF-8 and short enough after trimming is taken as a path.
            auto text = read_utf8_file(record.path());
            if (!text) continue;
            std::string_view trimmed = trim_unicode(*text);
            if (!trimmed.empty() && trimmed.size() <= kMaxLauncherRecord) {
                out.emplace_back(std::string(trimmed));
            }
        }
    }
    // The launcher's preferences can name several working folders; each becomes a candidate,
    // whatever application it belongs to.
    if (auto prefs = read_utf8_file(join(game_center, "preferences.xml"))) {
        for (auto& dir : xml_tag_values(*prefs, "working_dir"))
            out.emplace_back(dir);
    }
}

void add_registry(std::vector<fs::path>& out) {
    using platform::Hive;
    auto* registry = platform::current().registry;
    // Without a registry on this platform the step adds nothing and the other sources carry on.
    if (registry == nullptr) return;
    const std::pair<Hive, const char*> keys[] = {
        {Hive::CurrentUser, "Software\\Wargaming.net\\WorldOfWarships"},
        {Hive::LocalMachine, "SOFTWARE\\Wargaming.net\\WorldOfWarships"},
        {Hive::LocalMachine, "SOFTWARE\\WOW6432Node\\Wargaming.net\\WorldOfWarships"},
        {Hive::CurrentUser, "Software\\Wargaming.net\\WorldOfWarships64"},
        {Hive::LocalMachine, "SOFTWARE\\Wargaming.net\\WorldOfWarships64"},
        {Hive::LocalMachine, "SOFTWARE\\WOW6432Node\\Wargaming.net\\WorldOfWarships64"},
        {Hive::CurrentUser, "Software\\Wargaming.net\\GameCenter"},
        {Hive::LocalMachine, "SOFTWARE\\Wargaming.net\\GameCenter"},
        {Hive::LocalMachine, "SOFTWARE\\WOW6432Node\\Wargaming.net\\GameCenter"},
    };
    const char* names[] = {"INSTALLPATH", "InstallPath",   "Path",     "path",
                           "InstallDir",  "InstallFolder", "DataPath", "DataFolder"};
    for (const auto& [hive, key] : keys) {
        // The same value may turn up under several names and keys, so paths repeat here;
        // find_game_install removes the repeats at its end.
        for (const char* name : names) {
            auto value = registry->read_string(hive, key, name);
            if (!value || value->empty()) continue;
            fs::path v(*value);
            // The value may be the game folder or a folder above it, so five paths are added: for
            // "D:\G" these run from "D:\G" itself to "D:\G\games\WorldOfWarships".
            out.push_back(v);
            out.push_back(join(v, "World_of_Warships"));
            out.push_back(join(v, "WorldOfWarships"));
            out.push_back(join(join(v, "games"), "World_of_Warships"));
            out.push_back(join(join(v, "games"), "WorldOfWarships"));
        }
    }
}

void add_drives(std::vector<fs::path>& out) {
    const char* suffixes[] = {"", "_NA", "_EU", "_ASIA", "_RU", "_PT", "_PTS"};
    for (const auto& [letter, root] : drive_roots()) {
        (void)letter;
        // Seven suffixes in two places and the four fixed names below make 18 candidates for each
        // drive root.
        for (const char* suffix : suffixes) {
            out.push_back(join(root, std::string("World_of_Warships") + suffix));
            out.push_back(join(join(root, "Games"), std::string("World_of_Warships") + suffix));
        }
        out.push_back(join(join(root, "Games"), "WorldOfWarships"));
        out.push_back(join(root, "World of Warships"));
        out.push_back(join(join(root, "Wargaming.net"), "WorldOfWarships"));
        out.push_back(join(join(root, "Wargaming.net"), "World_of_Warships"));
    }
}

void add_steam_common(const fs::path& common, std::vector<fs::path>& out) {
    for (const auto& entry : list_dir(common)) {
        std::string name = entry.path().filename().string();
        // A prefix test, so folder names with something after the game's name match too. Unlike
        // the launcher folders above, letter case counts.
        if (name.rfind("WorldOfWarships", 0) == 0 || name.rfind("World of Warships", 0) == 0) {
            out.push_back(entry.path());
        }
    }
}

// Steam libraries on Linux: the default ones and those listed in libraryfolders.vdf.
std::vector<fs::path> steam_libraries() {
    fs::path home = env_text("HOME").value_or(".");
    std::vector<fs::path> roots = {
        home / ".steam" / "steam", home / ".local" / "share" / "Steam",
        home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam"};
    std::vector<fs::path> libraries;
    for (const auto& root : roots) {
        if (!is_dir(root)) continue;
        libraries.push_back(root);
        auto vdf = read_utf8_file(root / "steamapps" / "libraryfolders.vdf");
        if (!vdf) continue;
        // Lines of the form:   "path"		"/mnt/games/SteamLibrary"
        std::istringstream lines(*vdf);
        std::string line;
        while (std::getline(lines, line)) {
            std::string_view l = trim_ascii(line);
            if (l.rfind("\"path\"", 0) != 0) continue;
            // Drops the six characters of "path" with its quotes, so that the next quote found
            // opens the value.
            l.remove_prefix(6);
            auto open = l.find('"');
            auto close = l.rfind('"');
            // With a single quote left, open and close are the same position, and the line is
            // passed over.
            if (open == std::string_view::npos || close <= open) continue;
            fs::path library(std::string(l.substr(open + 1, close - open - 1)));
            // A relative entry would be resolved against the working directory of this program, so
            // it is left out.
            if (library.is_absolute()) libraries.push_back(library);
        }
    }
    // A default library is usually listed in its own libraryfolders.vdf as well. The comparison is
    // by text, so two links to one library remain two entries.
    return dedupe_paths(libraries);
}

// Wine prefixes where players install the game: the default prefix, named prefixes, Lutris
// game folders and Proton's per-game prefixes.
std::vector<fs::path> wine_prefixes() {
    fs::path home = env_text("HOME").value_or(".");
    std::vector<fs::path> prefixes;
    // An explicitly chosen prefix goes first, which puts its drives ahead of the others in the
    // candidate order.
    if (auto p = env_text("WINEPREFIX"); p && !p->empty()) prefixes.emplace_back(*p);
    prefixes.push_back(home / ".wine");
    for (const fs::path& parent : {home / ".local" / "share" / "wineprefixes", home / "Games"}) {
        for (const auto& entry : list_dir(parent))
            prefixes.push_back(entry.path());
    }
    for (const auto& library : steam_libraries()) {
        for (const auto& entry : list_dir(library / "steamapps" / "compatdata")) {
            prefixes.push_back(entry.path() / "pfx");
        }
    }
    std::vector<fs::path> existing;
    for (const auto& p : dedupe_paths(prefixes)) {
        // The parents listed above may hold ordinary folders too; a drive_c folder is what tells a
        // prefix from those.
        if (is_dir(p / "drive_c")) existing.push_back(p);
    }
    return existing;
}

}  // namespace

// --- Game folders -----------------------------------------------------------------------------

bool looks_like_game_dir(const fs::path& folder) {
    return is_file(folder / "game_info.xml") ||
           is_file(folder / "game_metadata" / "metadata.xml") || is_dir(folder / "res_packages");
}

bool has_game_executable(const fs::path& folder) {
    return is_file(folder / std::string(kExe64)) || is_file(folder / std::string(kExe32));
}

fs::path game_root_of(const fs::path& path) {
    fs::path p = without_trailing_separator(path);
    fs::path build = p.parent_path();
    fs::path bin = build.parent_path();
    std::string last = p.filename().string();
    // This shape is judged by names alone, without touching the disk: "/g/bin/123/bin64" gives
    // "/g". The tests at the end refuse a relative "bin/123/bin64", where no game folder is left
    // above "bin".
    if ((equals_ignore_case(last, "bin64") || equals_ignore_case(last, "bin32")) &&
        all_ascii_digits(build.filename().string()) &&
        equals_ignore_case(bin.filename().string(), "bin") && bin.has_parent_path() &&
        bin.parent_path() != bin && !bin.parent_path().empty()) {
        return bin.parent_path();
    }
    fs::path folder = p;
    // Tests the path and up to four ancestors. Only marker files count here, not executables, so
    // callers that care about an executable test for it themselves. At the root the parent equals
    // the folder and the climb stops.
    for (int i = 0; i < 5 && !folder.empty(); ++i) {
        if (looks_like_game_dir(folder)) return folder;
        fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return path;
}

// --- Running clients --------------------------------------------------------------------------

std::vector<fs::path> running_game_dir() {
    RunningGameCache& cache = running_cache();
    // A copy is taken under the lock, so the same clock judges the old scan and stamps the new
    // one, even if set_running_game_clock is called in between.
    SteadyClock clock;
    {
        std::lock_guard lock(cache.mutex);
        clock = cache.clock;
        // The clock runs with the mutex held, so a replacement must not call back into this cache.
        // An empty result is served as well: a client started just after a scan can stay unseen
        // for up to 20 seconds.
        if (cache.scanned_at && clock() - *cache.scanned_at < kRunningCacheLifetime) {
            return cache.folders;
        }
    }
    // The scan runs without the lock; two callers may scan at once and the last one wins.
    std::vector<fs::path> answer = scan_running_games();
    std::lock_guard lock(cache.mutex);
    // Stamped after the scan, so a slow scan does not use up part of the lifetime.
    cache.scanned_at = clock();
    cache.folders = answer;
    return answer;
}

void set_running_game_clock(SteadyClock clock) {
    // scanned_at stays as it is, so a scan stamped by the old clock is measured against the new
    // one until reset_running_game_cache is called.
    std::lock_guard lock(running_cache().mutex);
    running_cache().clock = std::move(clock);
}

void reset_running_game_cache() {
    // Only the scan is forgotten; a replaced clock stays in place.
    std::lock_guard lock(running_cache().mutex);
    running_cache().scanned_at.reset();
    running_cache().folders.clear();
}

// --- Installation candidates ------------------------------------------------------------------

std::vector<std::pair<char, fs::path>> drive_roots() {
    std::vector<std::pair<char, fs::path>> roots;
    for (const auto& prefix : wine_prefixes()) {
        bool any = false;
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            // The braces build the two-character text "c:"; with parentheses the letter would be
            // read as a repeat count.
            fs::path device = prefix / "dosdevices" / std::string{letter, ':'};
            // z: maps the whole Linux file system; searching it is neither useful nor cheap.
            if (letter == 'z') continue;
            if (is_dir(device)) {
                roots.emplace_back(static_cast<char>(std::toupper(letter)), device);
                any = true;
            }
        }
        // A prefix without usable links still has the drive_c folder that wine_prefixes checked
        // for. Several prefixes can each supply a C, so letters are not unique in the result.
        if (!any) roots.emplace_back('C', prefix / "drive_c");
    }
    return roots;
}

std::vector<fs::path> find_game_install() {
    std::vector<fs::path> out;
    // Only the first running installation is used. It leads the list, so the client in use
    // outranks anything merely installed.
    if (auto running = running_game_dir(); !running.empty()) out.push_back(running.front());

    // Where the variable is unset, as is normal on Linux, the fallback is a Windows text, and join
    // keeps to backslashes for everything built on it.
    const fs::path program_data = text_from_env("PROGRAMDATA", "C:\\ProgramData");
    add_game_center(join(join(program_data, "Wargaming.net"), "GameCenter"), out);
    add_registry(out);
    add_drives(out);

    const fs::path pf = text_from_env("PROGRAMFILES", "C:\\Program Files");
    const fs::path pf86 = text_from_env("PROGRAMFILES(X86)", "C:\\Program Files (x86)");
    // May be a Linux path such as "/home/u", in which case join uses forward slashes below.
    const fs::path home = home_folder();
    out.push_back(join(pf, "World of Warships"));
    out.push_back(join(pf, "World_of_Warships"));
    out.push_back(join(pf86, "World of Warships"));
    out.push_back(join(pf86, "World_of_Warships"));
    out.push_back(join(join(pf, "Wargaming.net"), "WorldOfWarships"));
    out.push_back(join(join(pf86, "Wargaming.net"), "WorldOfWarships"));
    out.push_back(join(join(home, "Documents"), "World of Warships"));
    out.push_back(
        join(join(join(join(home, "AppData"), "Local"), "Wargaming.net"), "WorldOfWarships"));
    out.push_back(
        join(join(join(join(home, "AppData"), "Roaming"), "Wargaming.net"), "WorldOfWarships"));
    add_steam_common(join(join(join(pf86, "Steam"), "steamapps"), "common"), out);
    add_steam_common(join(join(join(pf, "Steam"), "steamapps"), "common"), out);

    // Where Linux players have the game: Steam libraries (Proton) and, inside Wine prefixes,
    // the launcher's records and the Program Files folders.
    for (const auto& library : steam_libraries()) {
        add_steam_common(library / "steamapps" / "common", out);
    }
    for (const auto& prefix : wine_prefixes()) {
        const fs::path c = prefix / "drive_c";
        add_game_center(c / "ProgramData" / "Wargaming.net" / "GameCenter", out);
        for (const char* pf_name : {"Program Files", "Program Files (x86)"}) {
            out.push_back(c / pf_name / "World of Warships");
            out.push_back(c / pf_name / "World_of_Warships");
            out.push_back(c / pf_name / "Wargaming.net" / "WorldOfWarships");
        }
    }
    // The first occurrence survives, so a path found by several sources keeps its best position.
    return dedupe_paths(out);
}

// --- Path helpers -----------------------------------------------------------------------------

bool is_replay_extension(std::string_view extension) {
    return extension.size() == 10 && ascii_lower(extension) == "wowsreplay";
}

// Tags must match exactly, so one with attributes is not found, and entities such as &amp; stay
// undecoded. "<a>1</a><a> </a><a> 2 </a>" with name "a" gives "1" and "2".
std::vector<std::string> xml_tag_values(std::string_view text, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    std::vector<std::string> values;
    std::size_t at = 0;
    for (;;) {
        std::size_t start = text.find(open, at);
        if (start == std::string_view::npos) break;
        start += open.size();
        std::size_t end = text.find(close, start);
        // An opening tag that is not closed ends the search; values found before it are kept.
        if (end == std::string_view::npos) break;
        std::string_view value = trim_unicode(text.substr(start, end - start));
        if (!value.empty()) values.emplace_back(value);
        at = end + close.size();
    }
    return values;
}

std::vector<fs::path> dedupe_paths(const std::vector<fs::path>& paths) {
    std::vector<fs::path> out;
    for (const auto& p : paths) {
        // Compares the stored text, not the components: "/g//a" and "/g/a" are equal as path
        // objects but both stay here. The cost grows with the square of the list, which suits
        // short candidate lists.
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const fs::path& q) { return q.native() == p.native(); });
        if (!seen) out.push_back(p);
    }
    return out;
}

std::vector<fs::directory_entry> list_dir(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // The error_code overload keeps a folder that cannot be opened from throwing; ec is then set
    // and the loop does not start.
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(*it);
    return entries;
}

// --- Replays folder ---------------------------------------------------------------------------

bool is_replays_folder_name(const fs::path& path) {
    return equals_ignore_case(without_trailing_separator(path).filename().string(), "replays");
}

std::optional<fs::path> game_replays_subfolder(const fs::path& folder) {
    if (!has_game_executable(folder) && !looks_like_game_dir(folder)) return std::nullopt;
    fs::path replays = folder / "replays";
    if (!is_dir(replays)) return std::nullopt;
    return canonical_path(replays);
}

std::optional<fs::path> qualifying_replays_dir(const fs::path& candidate) {
    // A candidate that is not an existing folder named "replays" gets a second reading as a game
    // folder that may contain one.
    if (!is_replays_folder_name(candidate) || !is_dir(candidate)) {
        return game_replays_subfolder(candidate);
    }
    fs::path parent = without_trailing_separator(candidate).parent_path();
    if (has_game_executable(parent) || looks_like_game_dir(parent)) {
        return canonical_path(candidate);
    }
    // Outside a game folder the name alone proves little, so the content must speak for it: the
    // battle file the client writes, or at least one replay. An empty "replays" folder elsewhere
    // is refused.
    if (is_file(candidate / "tempArenaInfo.json")) return canonical_path(candidate);
    for (const auto& entry : list_dir(candidate)) {
        std::string name = entry.path().filename().string();
        auto dot = name.rfind('.');
        // Skips names without an extension and names that are nothing but one, such as
        // ".wowsreplay".
        if (dot == std::string::npos || dot == 0) continue;
        if (is_replay_extension(std::string_view(name).substr(dot + 1))) {
            return canonical_path(candidate);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> find_replays_dir() {
    std::vector<fs::path> candidates;
    // Taken as the system gives it: a folder name need not be valid text.
    if (const char* env = std::getenv("TIDEBELL_REPLAYS_PATH"); env != nullptr && *env != '\0') {
        candidates.emplace_back(env);
    }
    if (auto configured = configured_replays_path()) candidates.push_back(*configured);
    for (const auto& install : find_game_install()) {
        candidates.push_back(install);
        // Added besides the folder itself because it can qualify by its content even when the
        // folder above shows no marker or executable.
        candidates.push_back(join(install, "replays"));
    }
    for (const auto& candidate : dedupe_paths(candidates)) {
        if (auto found = qualifying_replays_dir(candidate)) return found;
    }
    return std::nullopt;
}

GameReplaySettings game_replays_dirs(const fs::path& game_dir) {
    // The answer when no settings are found. Each early return below hands back what has been
    // gathered so far, and replays_disabled is only ever switched on, so either settings file can
    // set it and neither can clear it.
    GameReplaySettings settings{game_dir / "replays", false};

    if (auto prefs = read_utf8_file(game_dir / "preferences.xml")) {
        auto enabled = xml_tag_values(*prefs, "isReplayEnabled");
        if (!enabled.empty() && equals_ignore_case(enabled.front(), "false")) {
            settings.replays_disabled = true;
        }
    }

    std::optional<std::pair<std::uint64_t, fs::path>> newest;
    for (const auto& entry : list_dir(game_dir / "bin")) {
        std::error_code ec;
        if (!entry.is_directory(ec)) continue;
        // Compared as numbers, since as text "9999999" would beat "10000000". Folders whose names
        // do not parse as numbers are passed over.
        auto number = parse_decimal_u64(entry.path().filename().string());
        if (number && (!newest || *number > newest->first)) newest.emplace(*number, entry.path());
    }
    if (!newest) return settings;
    const fs::path& build = newest->second;

    // The modified file replaces the stock one as a whole; the two are not merged.
    auto engine = read_utf8_file(build / "res_mods" / "engine_config.xml");
    if (!engine) engine = read_utf8_file(build / "res" / "engine_config.xml");
    if (!engine) return settings;

    std::string_view text = *engine;
    std::size_t block_start = std::string_view::npos;
    if (auto plain = text.find("<replays>"); plain != std::string_view::npos) {
        // Nine is the length of "<replays>". The other form is searched with a trailing space, so
        // a longer tag name beginning with the same letters does not match.
        block_start = plain + 9;
    } else if (auto with_attrs = text.find("<replays "); with_attrs != std::string_view::npos) {
        auto gt = text.find('>', with_attrs);
        if (gt != std::string_view::npos) block_start = gt + 1;
    }
    if (block_start == std::string_view::npos) return settings;
    auto block_end = text.find("</replays>", block_start);
    if (block_end == std::string_view::npos) return settings;
    // Tags are looked up inside this block only, so a tag of the same name in another section is
    // not picked up.
    std::string_view block = text.substr(block_start, block_end - block_start);

    // An empty tag counts as missing, since xml_tag_values drops empty texts, and the fallback
    // applies.
    auto first = [&](std::string_view name, std::string fallback) {
        auto values = xml_tag_values(block, name);
        return values.empty() ? fallback : values.front();
    };
    if (equals_ignore_case(first("isEnabled", ""), "false")) settings.replays_disabled = true;
    std::string dir_path = first("dirPath", "replays");
    std::string path_base = first("pathBase", "CWD");
    bool versioned = equals_ignore_case(first("versioned", ""), "true");

    // With build 123 and dirPath "replays", the base "exe_path" gives G/bin/123/bin64/replays;
    // other values give G/replays.
    fs::path base = equals_ignore_case(path_base, "exe_path") ? build / "bin64" : game_dir;
    // An absolute dirPath replaces the base.
    settings.folder = base / dir_path;

    // Versioned replays go into subfolders, and the one written to last is taken as current.
    // Without a subfolder whose time can be read, the folder above remains the answer.
    if (versioned && is_dir(settings.folder)) {
        std::optional<std::pair<fs::file_time_type, fs::path>> latest;
        for (const auto& entry : list_dir(settings.folder)) {
            std::error_code ec;
            if (!entry.is_directory(ec)) continue;
            auto time = entry.last_write_time(ec);
            if (ec) continue;
            if (!latest || time > latest->first) latest.emplace(time, entry.path());
        }
        if (latest) settings.folder = latest->second;
    }
    return settings;
}

std::optional<fs::path> default_replays_dir(const fs::path& folder) {
    // Tested before anything is created, so a mistaken path does not gain a "replays" folder.
    if (!has_game_executable(folder)) return std::nullopt;
    fs::path replays = folder / "replays";
    std::error_code ec;
    fs::create_directories(replays, ec);
    // An error is overlooked if the folder is there all the same, for instance when another
    // process made it meanwhile.
    if (!ec || is_dir(replays)) return canonical_path(replays);
    return std::nullopt;
}

std::optional<fs::path> detect_replays_dir() {
    auto running = running_game_dir();
    if (running.empty()) return std::nullopt;
    const fs::path& game = running.front();
    GameReplaySettings settings = game_replays_dirs(game);
    // An existing folder is accepted wherever it lies; only creating one is bound to the game
    // folder.
    if (is_dir(settings.folder)) return canonical_path(settings.folder);
    // The folder named by the game's settings file is created only inside the game folder:
    // a path read from a file never makes folders elsewhere on the disk.
    if (lies_within(settings.folder, game)) {
        std::error_code ec;
        fs::create_directories(settings.folder, ec);
        if (!ec || is_dir(settings.folder)) return canonical_path(settings.folder);
    }
    // Reached when the named folder lies elsewhere and is missing, or could not be made. The
    // result is still empty if the game folder shows no executable.
    return default_replays_dir(game);
}

std::optional<fs::path> resolve_user_replays_dir(std::string_view text) {
    std::string_view t = trim_unicode(text);
    // Paths copied from a file manager often come in quotes. Trimming again afterwards removes
    // blanks that stood inside them.
    while (!t.empty() && t.front() == '"')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == '"')
        t.remove_suffix(1);
    t = trim_unicode(t);
    if (t.empty()) return std::nullopt;
    fs::path p{std::string(t)};
    // The user's choice is trusted further than a found candidate: no game folder or replay file
    // is asked for, unlike in qualifying_replays_dir.
    if (is_replays_folder_name(p) && is_dir(p)) return canonical_path(p);
    fs::path root = game_root_of(p);
    if (has_game_executable(root)) return default_replays_dir(root);
    // Without an executable nothing is created; only a folder that already exists is accepted.
    if (is_dir(root / "replays")) return canonical_path(root / "replays");
    // Covers a path one level below a game folder that has an executable but no marker files, such
    // as the executable itself or a "replays" folder not made yet; game_root_of does not climb in
    // that case.
    fs::path parent = without_trailing_separator(root).parent_path();
    if (!parent.empty() && has_game_executable(parent)) return default_replays_dir(parent);
    return std::nullopt;
}

std::optional<fs::path> init_replays_path() {
    if (auto configured = configured_replays_path()) return configured;
    // Reached when configured_replays_path gives nothing. A text that is still stored is cleared
    // first, so it does not outlive a search that finds nothing.
    if (auto stored = config_get_str(load_config(), "replays_path")) clear_replays_path();
    auto found = find_replays_dir();
    // A failed search stores nothing, so the next call searches again.
    if (found) set_replays_path(*found);
    return found;
}

}  // namespace tidebell
