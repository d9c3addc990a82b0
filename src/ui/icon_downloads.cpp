#include "ui/icon_downloads.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/crash_log.hpp"
#include "ui/window_requests.hpp"

namespace tidebell::ui {
namespace {

// The allocator stb_image uses: while a decode runs on this thread, every allocation larger
// than the decode's cap fails (and with it the decode); without a decode under way nothing is
// allocated at all.
thread_local IconDecodeCounters* t_decode = nullptr;

bool allowed(std::size_t size) {
    IconDecodeCounters* decode = t_decode;
    if (decode == nullptr) return false;
    if (size > decode->allocation_cap) {
        decode->refused = true;
        return false;
    }
    decode->largest_allocation = std::max(decode->largest_allocation, size);
    decode->allocated_bytes += size;
    return true;
}

void* icon_malloc(std::size_t size) {
    return allowed(size) ? std::malloc(size) : nullptr;
}

void* icon_realloc(void* block, std::size_t size) {
    return allowed(size) ? std::realloc(block, size) : nullptr;
}

}  // namespace
}  // namespace tidebell::ui

// Only the two decoders downloads may use are compiled in; everything else stb_image knows is
// left out, so no other format's code ever sees downloaded bytes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 1024
#define STBI_MALLOC(size) tidebell::ui::icon_malloc(size)
#define STBI_REALLOC(block, size) tidebell::ui::icon_realloc(block, size)
#define STBI_FREE(block) std::free(block)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace tidebell::ui {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kJpegSignature = "\xff\xd8\xff";
constexpr std::string_view kLogContext = "background_worker";

}  // namespace

// --- Images and decoding ----------------------------------------------------------------------

std::optional<IconImageFormat> icon_image_format(std::string_view bytes) {
    if (bytes.starts_with(kPngSignature)) return IconImageFormat::Png;
    if (bytes.starts_with(kJpegSignature)) return IconImageFormat::Jpeg;
    return std::nullopt;
}

std::size_t icon_allocation_cap(int width, int height, std::size_t input_bytes) {
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // PNG image data at 16 bits × 4 channels with a filter byte a row, twice over for an
    // interlaced picture's one regrowth; JPEG planes padded to whole blocks, two bytes a sample.
    const std::size_t picture = std::max(2 * h * (8 * w + 1), 16 * (w + 16) * (h + 16));
    // The compressed data gathered in one buffer that doubles as it fills.
    const std::size_t gathered = 2 * input_bytes + 8192;
    return std::max(picture, gathered) + kIconDecodeSlack;
}

namespace {

// Sets the thread's decode budget for its lifetime.
struct DecodeScope {
    explicit DecodeScope(IconDecodeCounters& counters) { t_decode = &counters; }
    ~DecodeScope() { t_decode = nullptr; }
    DecodeScope(const DecodeScope&) = delete;
    DecodeScope& operator=(const DecodeScope&) = delete;
};

}  // namespace

std::optional<DecodedImage> decode_icon_image_counted(std::string_view bytes,
                                                      IconDecodeCounters& counters) {
    counters = {};
    if (!icon_image_format(bytes)) {
        counters.error = "not a PNG or JPEG";
        return std::nullopt;
    }
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        counters.error = "too large";
        return std::nullopt;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    const DecodeScope scope(counters);
    // The header alone first: a huge image is refused before anything is allocated for it.
    counters.allocation_cap = kIconDecodeSlack;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        counters.error = "unreadable header";
        return std::nullopt;
    }
    if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide) {
        counters.error = "larger than 1024 × 1024";
        return std::nullopt;
    }
    counters.allocation_cap = icon_allocation_cap(width, height, bytes.size());
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (pixels == nullptr) {
        counters.error = counters.refused ? "image data larger than its " + std::to_string(width) +
                                                " × " + std::to_string(height) + " pixels allow"
                                          : std::string(stbi_failure_reason());
        return std::nullopt;
    }
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return image;
}

std::optional<DecodedImage> decode_icon_image(std::string_view bytes) {
    IconDecodeCounters counters;
    return decode_icon_image_counted(bytes, counters);
}

// --- The pool and the injectable services ------------------------------------------------------

std::shared_ptr<WorkerPool> icon_fetch_pool() {
    // Never destroyed: the workers live until the process ends.
    static const auto* pool =
        new std::shared_ptr<WorkerPool>(spawn_worker_pool(kIconFetchThreads, kIconFetchPoolName));
    return *pool;
}

IconServices default_icon_services() {
    IconServices services;
    services.now = [] { return std::chrono::steady_clock::now(); };
    services.fetch = fetch_icon_bytes;
    services.make_texture = [](const std::string& name, DecodedImage image) {
        return make_texture(name, std::move(image.rgba), image.width, image.height);
    };
    services.submit = [](BackgroundJob job) { return icon_fetch_pool()->send(std::move(job)); };
    services.release_texture = [](const std::string& name) { release_texture(name); };
    return services;
}

// --- One family -------------------------------------------------------------------------------

std::uint32_t next_icon_attempt(std::uint32_t attempts) {
    return attempts == std::numeric_limits<std::uint32_t>::max() ? attempts : attempts + 1;
}

bool icon_texture_idle(std::uint64_t drawn_frame, std::chrono::steady_clock::time_point drawn_at,
                       std::uint64_t frame, std::chrono::steady_clock::time_point now) {
    return drawn_frame != frame && now - drawn_at >= kIconTextureIdle;
}

namespace {

// Every family made so far, for the end-of-frame release; one lock, since tests make families
// on several threads.
struct FamilyList {
    std::mutex mutex;
    std::vector<std::weak_ptr<IconDownloads>> families;
};

FamilyList& family_list() {
    static auto* list = new FamilyList();  // never destroyed: families may outlive statics
    return *list;
}

}  // namespace

void release_idle_icon_textures() {
    std::vector<std::shared_ptr<IconDownloads>> alive;
    {
        FamilyList& list = family_list();
        std::lock_guard lock(list.mutex);
        std::erase_if(list.families, [](const auto& family) { return family.expired(); });
        for (const auto& family : list.families)
            if (auto held = family.lock()) alive.push_back(std::move(held));
    }
    for (const auto& family : alive)
        family->release_idle(family->services().now());
}

IconDownloads::IconDownloads(std::string texture_prefix, IconServices services)
    : prefix_(std::move(texture_prefix)), services_(std::move(services)) {}

std::shared_ptr<IconDownloads> IconDownloads::create(std::string texture_prefix,
                                                     IconServices services) {
    auto family = std::shared_ptr<IconDownloads>(
        new IconDownloads(std::move(texture_prefix), std::move(services)));
    FamilyList& list = family_list();
    std::lock_guard lock(list.mutex);
    list.families.push_back(family);
    return family;
}

std::size_t IconDownloads::texture_count() const {
    return static_cast<std::size_t>(std::count_if(
        made_.begin(), made_.end(), [](const auto& entry) { return entry.second.texture; }));
}

void IconDownloads::release_idle(std::chrono::steady_clock::time_point now) {
    for (auto& [key, made] : made_) {
        if (made.drawn_frame == frame_) {
            made.drawn_at = now;
        } else if (made.texture && services_.release_texture &&
                   icon_texture_idle(made.drawn_frame, made.drawn_at, frame_, now)) {
            if (made.generation == texture_generation()) services_.release_texture(prefix_ + key);
            made.texture.reset();
        }
    }
    ++frame_;
}

void IconDownloads::give_up(const std::string& key) {
    std::lock_guard lock(mutex_);
    table_[key] = IconFailed{services_.now(), kMaxIconAttempts};
}

// The texture of a made picture drawn in this frame, made again from its bytes after a release.
// Bytes that no longer make a texture give the picture up.
std::optional<Texture> IconDownloads::drawn(const std::string& key, Made& made) {
    made.drawn_frame = frame_;
    // Every texture was destroyed since (a window closed): made anew like a released one.
    if (made.texture && made.generation != texture_generation()) made.texture.reset();
    if (made.texture) return made.texture;
    const std::string_view bytes = made.kept.empty() ? std::string_view(made.bytes) : made.kept;
    if (std::optional<DecodedImage> image = made.decode ? made.decode(bytes) : std::nullopt)
        made.texture = services_.make_texture(prefix_ + key, std::move(*image));
    made.generation = texture_generation();
    if (made.texture) return made.texture;
    made_.erase(key);
    give_up(key);
    return std::nullopt;
}

std::optional<Texture> IconDownloads::request_kept(const std::string& key, std::string_view bytes,
                                                   const IconDecoder& decode) {
    if (auto it = made_.find(key); it != made_.end()) return drawn(key, it->second);
    {
        std::lock_guard lock(mutex_);
        if (table_.contains(key)) return std::nullopt;  // given up
    }
    Made made;
    made.kept = bytes;
    made.decode = decode;
    return drawn(key, made_.emplace(key, std::move(made)).first->second);
}

namespace {

// What the table says a request on the UI thread should do.
struct Decision {
    enum Kind { Nothing, Collect, WaitFor, Queue } kind = Nothing;
    std::optional<IconReady> ready;              // Collect
    std::chrono::steady_clock::duration wait{};  // WaitFor
    std::uint32_t attempts = 0;                  // Queue
};

// Decides from the table entry at `now`; a Ready entry is taken out of the table.
Decision decide(std::unordered_map<std::string, IconState>& table, const std::string& key,
                std::chrono::steady_clock::time_point now) {
    auto it = table.find(key);
    if (it == table.end()) return {Decision::Queue};
    if (auto* ready = std::get_if<IconReady>(&it->second)) {
        Decision d{Decision::Collect};
        d.ready = std::move(*ready);
        table.erase(it);
        return d;
    }
    if (const auto* failed = std::get_if<IconFailed>(&it->second)) {
        if (failed->attempts >= kMaxIconAttempts) return {};
        if (now < failed->retry_at) {
            Decision d{Decision::WaitFor};
            d.wait = failed->retry_at - now;
            return d;
        }
        Decision d{Decision::Queue};
        d.attempts = failed->attempts;
        return d;
    }
    return {};  // Pending
}

}  // namespace

std::optional<Texture> IconDownloads::request(WindowRequests& window, const std::string& key,
                                              const JobBuilder& build_job) {
    if (auto it = made_.find(key); it != made_.end()) return drawn(key, it->second);

    const auto now = services_.now();
    Decision decision;
    {
        std::lock_guard lock(mutex_);
        decision = decide(table_, key, now);
    }
    switch (decision.kind) {
        case Decision::Nothing:
            return std::nullopt;
        case Decision::Collect: {
            IconReady& ready = *decision.ready;
            const auto texture = services_.make_texture(prefix_ + key, std::move(ready.image));
            if (texture) {
                made_.emplace(key, Made{texture,
                                        std::move(ready.bytes),
                                        {},
                                        std::move(ready.decode),
                                        frame_,
                                        now,
                                        texture_generation()});
            } else {
                // No texture can be made of it: give the picture up rather than download it
                // again every frame.
                std::lock_guard lock(mutex_);
                table_[key] = IconFailed{now, kMaxIconAttempts};
            }
            return texture;
        }
        case Decision::WaitFor:
            window.request_repaint_after(std::chrono::duration<double>(decision.wait).count());
            return std::nullopt;
        case Decision::Queue:
            break;
    }

    std::optional<BackgroundJob> job = build_job(decision.attempts);
    if (!job) return std::nullopt;
    {
        // Another request may have queued the key since the look-up above.
        std::lock_guard lock(mutex_);
        const Decision again = decide(table_, key, services_.now());
        if (again.kind != Decision::Queue) {
            if (again.kind == Decision::Collect) table_[key] = std::move(*again.ready);
            return std::nullopt;
        }
        table_[key] = IconPending{};
    }
    if (std::string error = services_.submit(std::move(*job)); !error.empty())
        log_error(kLogContext, "submit failed: " + error);  // the key stays Pending for the run
    return std::nullopt;
}

void IconDownloads::download(const std::string& key, const std::optional<std::string>& url,
                             std::uint32_t attempts, const IconDecoder& decode,
                             RepaintRelay* repaint) {
    std::optional<DecodedImage> image;
    std::string bytes;
    if (url) {
        HttpResult result = services_.fetch(*url);
        if (result.response && result.response->status >= 200 && result.response->status <= 299) {
            image = decode(result.response->body);
            if (image) bytes = std::move(result.response->body);
        }
    }
    IconState state;
    if (image)
        state = IconReady{std::move(*image), std::move(bytes), decode};
    else
        state = IconFailed{services_.now() + kIconRetryDelay, next_icon_attempt(attempts)};
    {
        std::lock_guard lock(mutex_);
        table_[key] = std::move(state);
    }
    if (repaint != nullptr) repaint->request_repaint();
}

std::optional<IconState> IconDownloads::state(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = table_.find(key);
    if (it == table_.end()) return std::nullopt;
    return it->second;
}

}  // namespace tidebell::ui
