// Pictures the program downloads (ship silhouettes, build icons, clan emblems): the icon download
// pool, one table of downloads per picture family (Pending, Ready, Failed with its retries), the
// hardened fetch and decode, and the textures made from them on the UI thread.
//
// Sections: limits · images and decoding · the pool and the injectable services · one family.
// Budget: a decode allocates nothing larger than its picture's size (or twice its input) needs.
//
// A family is asked on the UI thread every frame for every picture on screen. A picture already
// made is a look-up in the UI thread's own map, without a lock. Otherwise the family's table
// decides: a Ready image becomes a texture once; a Pending one draws nothing; a Failed one waits
// for its retry instant (a timed repaint, not a poll) and is given up after three attempts; a
// missing one is claimed as Pending and its job handed to the pool. The job downloads and
// decodes, stores Ready or Failed, and asks the window for a repaint.
//
// A texture not drawn for a minute is released at the end of a frame (release_idle_icon_textures,
// called by the window loop); the picture's bytes as downloaded stay, a few kilobytes, and the
// texture is made from them again, without a download, in the frame that draws it next.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "commands/icon_sources.hpp"
#include "core/worker_pool.hpp"
#include "ui/textures.hpp"

namespace tidebell::ui {

class WindowRequests;
class RepaintRelay;

// --- Limits -----------------------------------------------------------------------------------

// The fetch's time-out and body cap are commands/icon_sources' kIconFetchTimeout and
// kMaxIconBodyBytes.
// Larger images are refused from their header, before any pixel is decoded.
inline constexpr int kMaxIconSide = 1024;
inline constexpr std::chrono::seconds kIconRetryDelay{60};
inline constexpr std::uint32_t kMaxIconAttempts = 3;
// A texture not drawn for this long is released (its picture's bytes are kept).
inline constexpr std::chrono::seconds kIconTextureIdle{60};

// --- Images and decoding ----------------------------------------------------------------------

// Width × height pixels, RGBA, 8 bits a channel, straight (unmultiplied) alpha, rows top down.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class IconImageFormat { Png, Jpeg };

// The format the bytes begin with (the PNG or JPEG signature), whatever the sender called them.
std::optional<IconImageFormat> icon_image_format(std::string_view bytes);

// Decodes a PNG or JPEG of at most kMaxIconSide × kMaxIconSide pixels into RGBA. Nothing for any
// other format, a larger image or bytes that do not decode. The decoder's allocations are
// bounded by what the header's size needs (icon_allocation_cap), so image data that inflates
// far beyond its picture (a decompression bomb) fails the decode instead of growing a buffer.
std::optional<DecodedImage> decode_icon_image(std::string_view bytes);

// Room for the decoder's own records beside the picture's buffers.
inline constexpr std::size_t kIconDecodeSlack = 256 * 1024;

// The largest single allocation a decode of a `width` × `height` picture from `input_bytes` may
// make: the larger of the picture's buffers and twice the input, plus kIconDecodeSlack.
std::size_t icon_allocation_cap(int width, int height, std::size_t input_bytes);

// What one decode asked of its allocator, and why it gave nothing.
struct IconDecodeCounters {
    std::size_t allocation_cap = 0;      // the cap in force when the decode ended
    std::size_t largest_allocation = 0;  // the largest allocation granted
    std::size_t allocated_bytes = 0;     // all allocations granted, added up
    bool refused = false;                // an allocation was over the cap
    std::string error;                   // empty when an image came out
};

// decode_icon_image, with its counters.
std::optional<DecodedImage> decode_icon_image_counted(std::string_view bytes,
                                                      IconDecodeCounters& counters);

// --- The pool and the injectable services ------------------------------------------------------

inline constexpr std::string_view kIconFetchPoolName = "tidebell-icon-fetch";
inline constexpr unsigned kIconFetchThreads = 3;

// The process-wide download pool: 3 threads "tidebell-icon-fetch-N" sharing one queue, created
// on first use and never destroyed.
std::shared_ptr<WorkerPool> icon_fetch_pool();

// What a family reaches the outside through. Tests replace each part.
struct IconServices {
    // The monotonic clock of retry instants.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Sends the GET of a download (run on a pool thread).
    std::function<HttpResult(const std::string& url)> fetch;
    // Makes the texture `name` from a straight-alpha image (UI thread only).
    std::function<std::optional<Texture>(const std::string& name, DecodedImage image)> make_texture;
    // Hands a job to the pool; an empty text, or the error when the pool refused it.
    std::function<std::string(BackgroundJob job)> submit;
    // Destroys the texture `name` (UI thread only). Without it no texture is ever released.
    std::function<void(const std::string& name)> release_texture;
};

// The steady clock, fetch_icon_bytes, make_texture (premultiplied as the renderer blends),
// icon_fetch_pool and release_texture.
IconServices default_icon_services();

// --- One family -------------------------------------------------------------------------------

// Turns downloaded bytes into the image a family keeps (decode_icon_image, or a mask of it).
using IconDecoder = std::function<std::optional<DecodedImage>(std::string_view bytes)>;

struct IconPending {};
struct IconReady {
    DecodedImage image;
    std::string bytes;     // the picture as downloaded, kept to make its texture again
    IconDecoder decode{};  // what made `image` of `bytes`
};
struct IconFailed {
    std::chrono::steady_clock::time_point retry_at;
    std::uint32_t attempts = 0;
};
using IconState = std::variant<IconPending, IconReady, IconFailed>;

// The downloads of one family of pictures, keyed by a text. The table is shared by the UI thread
// and the pool's threads under one mutex, held only for one look-up and one change; the texture
// map belongs to the UI thread. Held by shared pointer: queued jobs keep their family alive.
class IconDownloads : public std::enable_shared_from_this<IconDownloads> {
  public:
    // Textures are named `texture_prefix` followed by the key.
    static std::shared_ptr<IconDownloads> create(std::string texture_prefix,
                                                 IconServices services = default_icon_services());

    // Builds the job that downloads the key after `attempts` earlier failures, or nothing when
    // the picture's address is not known yet (the builder then asks for its own repaint).
    using JobBuilder = std::function<std::optional<BackgroundJob>(std::uint32_t attempts)>;

    // UI thread. The texture of `key`, or nothing while it is downloaded, waiting for a retry or
    // given up. Queues the download when none is under way and a new attempt is due.
    std::optional<Texture> request(WindowRequests& window, const std::string& key,
                                   const JobBuilder& build_job);

    // Pool thread: the body of a download job. GETs `url` (none: nowhere to get it from), needs a
    // 2xx status and bytes `decode` accepts; stores Ready, or Failed with the next retry instant
    // and one more attempt; then asks for a repaint through `repaint`.
    void download(const std::string& key, const std::optional<std::string>& url,
                  std::uint32_t attempts, const IconDecoder& decode, RepaintRelay* repaint);

    // UI thread. The texture of a picture the program holds itself (`bytes` live as long as the
    // process), made on first use and again after a release; nothing when the bytes do not
    // decode or no texture can be made of them (not tried again).
    std::optional<Texture> request_kept(const std::string& key, std::string_view bytes,
                                        const IconDecoder& decode);

    // UI thread, at the end of a frame: releases the textures not drawn in this frame and not
    // for kIconTextureIdle before `now` (icon_texture_idle), keeping their pictures' bytes.
    void release_idle(std::chrono::steady_clock::time_point now);

    // The table's entry for `key` (a copy), and the number of textures alive: for tests.
    std::optional<IconState> state(const std::string& key) const;
    std::size_t texture_count() const;

    const IconServices& services() const { return services_; }

  private:
    IconDownloads(std::string texture_prefix, IconServices services);

    // A picture whose texture was made: the texture (none once released), and what makes it
    // again. `bytes` are empty and `kept` set for a picture the program holds itself.
    struct Made {
        std::optional<Texture> texture;
        std::string bytes;
        std::string_view kept;
        IconDecoder decode;
        std::uint64_t drawn_frame = 0;
        std::chrono::steady_clock::time_point drawn_at{};
        std::uint64_t generation = 0;  // texture_generation() when the texture was made
    };
    std::optional<Texture> drawn(const std::string& key, Made& made);
    void give_up(const std::string& key);

    std::string prefix_;
    IconServices services_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, IconState> table_;
    std::unordered_map<std::string, Made> made_;  // UI thread only
    std::uint64_t frame_ = 0;                     // UI thread only: release_idle calls so far
};

// The attempt count after one more failure, held at the largest value.
std::uint32_t next_icon_attempt(std::uint32_t attempts);

// Whether a texture last drawn in frame `drawn_frame` at `drawn_at` is released at the end of
// frame `frame` at `now`: never in a frame that drew it, otherwise once it has not been drawn
// for kIconTextureIdle.
bool icon_texture_idle(std::uint64_t drawn_frame, std::chrono::steady_clock::time_point drawn_at,
                       std::uint64_t frame, std::chrono::steady_clock::time_point now);

// UI thread, at the end of every frame: release_idle on every family alive, each at its own
// clock's time.
void release_idle_icon_textures();

}  // namespace tidebell::ui
