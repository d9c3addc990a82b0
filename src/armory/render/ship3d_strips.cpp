// The render's strips and threads, and the render itself: the image is cut into strips of about
// equal work across the triangles' shorter side, each stretch's triangles are listed by the strips
// their boxes reach, and the pieces of work (set-up, sorting, then each strip's fill, reflection
// and water) are shared between the calling thread and the background workers, a piece waiting
// only on the pieces whose pixels it reads. A strip writes only its own pixels and meets its
// triangles in the mesh's order, so the picture is the same however it is cut and however many
// threads draw it.
#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "armory/render/ship3d_plan.hpp"
#include "armory/render/ship3d_render.hpp"
#include "core/worker_pool.hpp"

namespace tidebell {

using namespace ship3d_steps;

namespace {

// Cuts the image into at most `count` strips across the chosen axis, each with about the same
// work: a triangle's setup where its box starts, a little per line it crosses, and the clearing
// and water per pixel. A triangle that crosses a cut is filled once on each side, so the strips
// run across the triangles' shorter side on screen unless the split says otherwise.
void cut_into_strips(RasterScratch& scratch, ImageSize size, const RenderSplit& split) {
    // The boxes' summed heights and widths: the count of boxes over each line, summed over the
    // lines. Whole numbers, which a double adds exactly.
    auto crossed_lines = [](const std::vector<std::int32_t>& crossings) {
        double total = 0;
        std::int32_t crossing = 0;
        for (const std::int32_t change : crossings) {
            crossing += change;
            total += crossing;
        }
        return total;
    };
    double heights = 0;
    double widths = 0;
    for (const TriangleStretch& stretch : scratch.stretches) {
        heights += crossed_lines(stretch.row_crossings);
        widths += crossed_lines(stretch.col_crossings);
    }
    bool rows = split.axis == StripAxis::Rows;
    if (split.axis == StripAxis::Either)
        rows =
            heights * static_cast<double>(size.width) <= widths * static_cast<double>(size.height);
    const int lines = rows ? size.height : size.width;
    const double per_pixel = rows ? size.width : size.height;
    std::vector<double> weight(static_cast<std::size_t>(lines), per_pixel);
    for (const TriangleStretch& stretch : scratch.stretches) {
        const auto& starts = rows ? stretch.row_starts : stretch.col_starts;
        const auto& crossings = rows ? stretch.row_crossings : stretch.col_crossings;
        std::int32_t crossing = 0;
        for (std::size_t line = 0; line < weight.size(); ++line) {
            crossing += crossings[line];
            weight[line] += 40.0 * starts[line] + 4.0 * crossing;
        }
    }
    double total = 0;
    for (double w : weight)
        total += w;
    const int count = std::clamp(split.strips, 1, lines);
    scratch.strips.clear();
    double done = 0;
    int begin = 0;
    for (int line = 0; line < lines; ++line) {
        done += weight[static_cast<std::size_t>(line)];
        const bool cut = line + 1 == lines ||
                         (done >= total * static_cast<double>(scratch.strips.size() + 1) / count &&
                          static_cast<int>(scratch.strips.size()) + 1 < count);
        if (!cut) continue;
        scratch.strips.push_back(rows ? PixelRect{0, begin, size.width - 1, line}
                                      : PixelRect{begin, 0, line, size.height - 1});
        begin = line + 1;
    }
    scratch.strips_of_rows = rows;
    scratch.strip_of_line.resize(static_cast<std::size_t>(lines));
    for (std::size_t s = 0; s < scratch.strips.size(); ++s) {
        const PixelRect& strip = scratch.strips[s];
        const int first = rows ? strip.first_row : strip.first_col;
        const int last = rows ? strip.last_row : strip.last_col;
        for (int line = first; line <= last; ++line)
            scratch.strip_of_line[static_cast<std::size_t>(line)] = static_cast<std::int32_t>(s);
    }
}

// Lists the places in `kept` by the strips their boxes reach, keeping the mesh's order within
// each strip: a count per strip, then each place written into the list of every strip it
// reaches. A line k of the reflection (`scale` 2) belongs to the strip of the image's line 2k.
void sort_into_strips(const RasterScratch& scratch, const std::vector<PreparedTriangle>& kept,
                      int scale, StripBins& bins) {
    const std::size_t strips = scratch.strips.size();
    const bool rows = scratch.strips_of_rows;
    const std::vector<std::int32_t>& strip_of = scratch.strip_of_line;
    auto first_strip = [&](const TriangleBox& box) {
        return strip_of[static_cast<std::size_t>((rows ? box.first_row : box.first_col) * scale)];
    };
    auto last_strip = [&](const TriangleBox& box) {
        return strip_of[static_cast<std::size_t>((rows ? box.last_row : box.last_col) * scale)];
    };
    bins.offsets.assign(strips + 1, 0);
    for (const PreparedTriangle& t : kept) {
        const std::int32_t last = last_strip(t.box);
        for (std::int32_t s = first_strip(t.box); s <= last; ++s)
            ++bins.offsets[static_cast<std::size_t>(s) + 1];
    }
    for (std::size_t s = 0; s < strips; ++s)
        bins.offsets[s + 1] += bins.offsets[s];
    bins.places.resize(bins.offsets[strips]);
    bins.cursor.assign(bins.offsets.begin(), bins.offsets.end() - 1);
    for (std::size_t place = 0; place < kept.size(); ++place) {
        const TriangleBox& box = kept[place].box;
        const std::int32_t last = last_strip(box);
        for (std::int32_t s = first_strip(box); s <= last; ++s)
            bins.places[bins.cursor[static_cast<std::size_t>(s)]++] =
                static_cast<std::uint32_t>(place);
    }
}

void sort_stretch_into_strips(RasterScratch& scratch, std::size_t index) {
    TriangleStretch& stretch = scratch.stretches[index];
    sort_into_strips(scratch, stretch.direct, 1, stretch.direct_bins);
    sort_into_strips(scratch, stretch.mirrored, 2, stretch.mirrored_bins);
}

// The strips whose work one strip's reflection and water read, as ranges of strips: the
// strips are cut across one axis in order, so the lines a piece reads lie in a run of them.
struct StripNeeds {
    std::size_t drawn_first;  // the depth the reflection's open tiles are found from
    std::size_t drawn_last;
    std::size_t reflected_first;  // the reflection the water samples
    std::size_t reflected_last;
};

std::vector<StripNeeds> strip_needs(const RasterScratch& scratch, ImageSize size) {
    const bool rows = scratch.strips_of_rows;
    const int lines = rows ? size.height : size.width;
    const int small_lines = rows ? reflection_size(size).height : reflection_size(size).width;
    auto strip_of = [&](int line) {
        return static_cast<std::size_t>(
            scratch.strip_of_line[static_cast<std::size_t>(std::clamp(line, 0, lines - 1))]);
    };
    std::vector<StripNeeds> needs;
    needs.reserve(scratch.strips.size());
    for (const PixelRect& strip : scratch.strips) {
        const int first = rows ? strip.first_row : strip.first_col;
        const int last = rows ? strip.last_row : strip.last_col;
        // A strip's reflection holds the reflection's lines k with 2k in the strip, and finds
        // their open tiles on the image's lines 2k − 1 to 2k + 2 (see find_open_tiles). Its
        // water samples the reflection's lines (i − 1) / 2 to (i + 1) / 2 of its lines i (see
        // taps_of), each held by the strip holding the image's line 2k.
        const int first_sampled = taps_of(first, small_lines).before;
        const int last_sampled = taps_of(last, small_lines).after;
        needs.push_back({strip_of(first - 1), strip_of(last + 2), strip_of(2 * first_sampled),
                         strip_of(2 * last_sampled)});
    }
    return needs;
}

// Marks a piece of work finished when it ends, however it ends, and wakes whoever waits on it:
// no piece waits forever on a failed one, whose failure is thrown once all are done.
struct FinishedOnExit {
    explicit FinishedOnExit(std::atomic<int>& piece) : flag(piece) {}
    FinishedOnExit(const FinishedOnExit&) = delete;
    FinishedOnExit& operator=(const FinishedOnExit&) = delete;
    ~FinishedOnExit() {
        flag.store(1, std::memory_order_release);
        flag.notify_all();
    }

    std::atomic<int>& flag;
};

// Pieces of work that the calling thread and its helpers take in order from one counter; the
// caller returns once every piece is done. A helper that comes late finds the counter past the
// end and touches nothing else, so it may outlive the call.
struct SharedWork {
    std::function<void(std::size_t)> run;
    std::size_t total = 0;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;  // under the mutex, as is the failure
    std::exception_ptr failure;
};

void take_pieces(SharedWork& work) {
    for (;;) {
        const std::size_t piece = work.next.fetch_add(1);
        if (piece >= work.total) return;
        std::exception_ptr failure;
        try {
            work.run(piece);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(work.mutex);
        if (failure && !work.failure) work.failure = failure;
        if (++work.done == work.total) work.finished.notify_all();
    }
}

// Runs `run` for pieces 0 … total − 1 on this thread and up to `helpers` background workers; a
// failure in any piece is thrown here once all are done.
void share_work(std::function<void(std::size_t)> run, std::size_t total, unsigned helpers) {
    auto work = std::make_shared<SharedWork>();
    work->run = std::move(run);
    work->total = total;
    if (helpers > 0 && total > 1) {
        // A worker busy elsewhere, or a pool without workers, leaves its share to this thread.
        const std::shared_ptr<WorkerPool> pool = bg_worker_pool();
        const std::size_t asked = std::min<std::size_t>(helpers, total - 1);
        for (std::size_t i = 0; i < asked; ++i)
            (void)pool->send([work] { take_pieces(*work); });
    }
    take_pieces(*work);
    std::unique_lock lock(work->mutex);
    work->finished.wait(lock, [&] { return work->done == work->total; });
    if (work->failure) std::rethrow_exception(work->failure);
}

// Holds `pixels` values. Every pixel is written again, so a buffer that has to grow lets its old
// storage go first instead of copying it over: the old and the new side by side would add the
// old size to the peak.
template <typename T>
void size_for_pixels(std::vector<T>& buffer, std::size_t pixels) {
    if (buffer.capacity() < pixels) std::vector<T>().swap(buffer);
    buffer.resize(pixels);
}

// The processors this process may run on.
unsigned usable_processors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

RenderSplit shared_render_split() {
    static const RenderSplit split = [] {
        // The calling thread and as many workers as the pool has and the processors can run.
        const unsigned processors = std::max(usable_processors(), 1u);
        const unsigned workers = bg_worker_thread_count(std::thread::hardware_concurrency());
        const unsigned helpers = std::min(processors - 1, workers);
        return RenderSplit{helpers, helpers == 0 ? 1 : 2 * static_cast<int>(helpers + 1),
                           StripAxis::Either};
    }();
    return split;
}

void render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                        const ArmorViewOptions& options, ImageSize size, ArmorImage& image,
                        RasterScratch& scratch, const RenderSplit& split) {
    const std::size_t width = static_cast<std::size_t>(size.width);
    const std::size_t pixels = width * static_cast<std::size_t>(size.height);
    const bool above_water = camera.eye[1] > 0.0f;
    const std::size_t stretches = (mesh.tris.size() + kStretchTriangles - 1) / kStretchTriangles;

    // Every buffer is sized here, before the threads share it; each strip clears its own pixels.
    image.width = size.width;
    image.height = size.height;
    size_for_pixels(image.pixels, pixels);
    size_for_pixels(scratch.depth, pixels);
    if (above_water) {
        const ImageSize small = reflection_size(size);
        const std::size_t reflected =
            static_cast<std::size_t>(small.width) * static_cast<std::size_t>(small.height);
        size_for_pixels(scratch.reflection_colour, reflected);
        size_for_pixels(scratch.reflection_depth, reflected);
    }
    scratch.stretches.resize(stretches);
    // The horizontal ray offset of each column, the same on every row.
    scratch.ray_offsets.resize(width);
    for (std::size_t col = 0; col < width; ++col)
        scratch.ray_offsets[col] =
            ((static_cast<float>(col) + 0.5f) / static_cast<float>(size.width) * 2.0f - 1.0f) *
            camera.aspect / kFocal;

    const std::vector<bool> hidden = hidden_zone_mask(mesh, options.hidden_zones);
    const int water_from = first_water_row(camera, size);
    const RenderPlan plan{mesh, camera, options, size, projector_of(camera, size), hidden,
                          std::find(hidden.begin(), hidden.end(), true) != hidden.end(),
                          above_water, water_from,
                          // The first line of the reflection the first water row samples.
                          water_from >= size.height ? reflection_size(size).height
                                                    : taps_of(water_from, size.height).before,
                          WaterScene{camera, frame, std::max(1.18f * frame.half[0], 1.0f),
                                     std::max(1.18f * frame.half[2], 1.0f)},
                          impact_limits(options.shell), image, scratch};
    if (split.strips <= 1) {
        draw_whole(plan);
        return;
    }
    share_work([&plan](std::size_t piece) { set_up_stretch(plan, piece); }, stretches,
               split.helpers);
    cut_into_strips(scratch, size, split);
    share_work([&scratch](std::size_t piece) { sort_stretch_into_strips(scratch, piece); },
               stretches, split.helpers);
    scratch.water_rows.resize(scratch.strips.size() * width);
    scratch.reflection_rows.resize(scratch.strips.size() * 4 * width);
    scratch.open_tiles.resize(scratch.strips.size());
    const std::size_t strips = scratch.strips.size();
    if (!above_water) {
        share_work([&plan](std::size_t piece) { draw_strip(plan, piece); }, strips, split.helpers);
        return;
    }
    // Each strip's reflection and water go ahead as soon as the strips they read are done,
    // instead of after every strip's: a strip that is slow to draw holds up only its neighbours.
    // The pieces are taken in order, draws before reflections before waters, and a piece waits
    // only on pieces taken before it: a chain of waits ends at a piece that is running.
    const std::vector<StripNeeds> needs = strip_needs(scratch, size);
    std::vector<std::atomic<int>> finished(2 * strips);
    auto wait_for = [&finished](std::size_t first, std::size_t last) {
        for (std::size_t piece = first; piece <= last; ++piece)
            finished[piece].wait(0, std::memory_order_acquire);
    };
    share_work(
        [&](std::size_t piece) {
            const std::size_t strip = piece % strips;
            if (piece >= 2 * strips) {
                wait_for(strip, strip);  // its own depth
                wait_for(strips + needs[strip].reflected_first,
                         strips + needs[strip].reflected_last);
                water_strip(plan, strip);
                return;
            }
            const FinishedOnExit finish{finished[piece]};
            if (piece < strips) {
                draw_strip(plan, strip);
            } else {
                wait_for(needs[strip].drawn_first, needs[strip].drawn_last);
                reflect_strip(plan, strip);
            }
        },
        3 * strips, split.helpers);
}

ArmorImage render_armor_image(const ShipArmor& mesh, const MeshFrame& frame, const Camera& camera,
                              const ArmorViewOptions& options, ImageSize size,
                              const RenderSplit& split) {
    ArmorImage image;
    RasterScratch scratch;
    render_armor_image(mesh, frame, camera, options, size, image, scratch, split);
    return image;
}

std::span<const std::uint8_t> image_byte_view(const ArmorImage& image,
                                              std::vector<std::uint8_t>& spare) {
    if constexpr (std::endian::native == std::endian::little) {
        return {reinterpret_cast<const std::uint8_t*>(image.pixels.data()),
                image.pixels.size() * 4};
    } else {
        spare = image_bytes(image);
        return spare;
    }
}

std::vector<std::uint8_t> image_bytes(const ArmorImage& image) {
    std::vector<std::uint8_t> out(image.pixels.size() * 4);
    if constexpr (std::endian::native == std::endian::little) {
        // The packed words already lie in memory as red, green, blue, alpha.
        if (!out.empty()) std::memcpy(out.data(), image.pixels.data(), out.size());
    } else {
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const std::uint32_t word = image.pixels[i];
            for (std::size_t k = 0; k < 4; ++k)
                out[i * 4 + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    return out;
}

}  // namespace tidebell
