/*
 * Runs the texture store with an uploader that keeps pixels in a map instead of on a GPU.
 * `make_texture` checks the pixel count against the size, premultiplies and uploads, after which
 * `find_texture` gives the texture by its name. The uploader is shared state that outlasts a test,
 * so each test that makes textures installs the one it needs first.
 */
#include "ui/textures.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tidebell::ui {
namespace {

// The last pixel tells rounding from cutting off: 43 × 40 / 255 is 6.75 and must give 7, while 40
// × 40 / 255 is 6.27 and gives 6.
TEST(Textures, PremultiplyRoundsEachChannelByAlpha) {
    std::vector<std::uint8_t> rgba{255, 128, 0,   128,  // half: 128, 64, 0
                                   200, 100, 50,  255,  // opaque: unchanged
                                   255, 255, 255, 0,    // transparent: black
                                   40,  43,  46,  40};
    premultiply_rgba(rgba);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{128, 64, 0, 128, 200, 100, 50, 255, 0, 0, 0, 0, 6, 7,
                                               7, 40}));
}

// An uploader that keeps what reached it, in place of the GPU.
struct RecordingUploader {
    // An entry goes away when its texture is freed, so whatever is left here was not released.
    std::map<std::uintptr_t, std::vector<std::uint8_t>> live;
    // Counted up before use, so the first id is 1 and 0 is not handed out.
    std::uintptr_t next = 0;

    // Both functions hold `this`, so the recorder must outlive their use as the installed
    // uploader.
    TextureUploader uploader() {
        return {[this](const std::uint8_t* rgba, int width, int height) {
                    live[++next].assign(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
                    return next;
                },
                [this](std::uintptr_t id) { live.erase(id); }};
    }
};

TEST(Textures, MadeUnderANamePremultipliedAndReplaced) {
    RecordingUploader gpu;
    set_texture_uploader(gpu.uploader());
    EXPECT_FALSE(find_texture("icon").has_value());
    auto first = make_texture("icon", {255, 255, 255, 64}, 1, 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(gpu.live.at(1), (std::vector<std::uint8_t>{64, 64, 64, 64}));
    EXPECT_EQ(find_texture("icon")->id, first->id);

    // The same name again replaces the texture and frees the old one.
    auto second = make_texture("icon", {0, 0, 0, 255, 0, 0, 0, 255}, 2, 1);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->width, 2);
    EXPECT_FALSE(gpu.live.contains(1));
    EXPECT_EQ(find_texture("icon")->id, second->id);

    // Pixels that do not match the size make nothing.
    EXPECT_FALSE(make_texture("bad", {1, 2, 3}, 1, 1).has_value());
    EXPECT_FALSE(make_texture("bad", {}, 0, 0).has_value());
    EXPECT_FALSE(find_texture("bad").has_value());

    // Released while the recorder is still installed, so that the frees reach it; it is taken out
    // afterwards, before `gpu` goes out of scope.
    release_textures();
    EXPECT_TRUE(gpu.live.empty());
    EXPECT_FALSE(find_texture("icon").has_value());
    set_texture_uploader({});
}

TEST(Textures, WithoutARendererNothingIsMade) {
    set_texture_uploader({});
    EXPECT_FALSE(make_texture("icon", {1, 2, 3, 4}, 1, 1).has_value());
}

}  // namespace
}  // namespace tidebell::ui
