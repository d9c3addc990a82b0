#include "export/ship.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_files.hpp"

namespace hullkit {
namespace {

using testing::Bytes;
using testing::ModelSpec;
using testing::r2p_value;

// Two visual records (bytes 1 and 2), four model records, one material, and paths to them.
class ResolveVisualTest : public ::testing::Test {
  protected:
    ResolveVisualTest() {
        testing::AssetsBinSpec spec;
        spec.entries = {
            {1, 0, "a"},           {2, 1, "direct.visual"},
            {3, 1, "ship.model"},  {4, 1, "null.model"},
            {5, 1, "model.model"}, {6, 1, "lost.model"},
            {7, 1, "paint.mat"},   {8, 0, "b"},
            {9, 8, "ship.model"},
        };
        spec.r2p = {{2, r2p_value(1, 0)}, {3, r2p_value(3, 0)},   {4, r2p_value(3, 1)},
                    {5, r2p_value(3, 2)}, {6, r2p_value(3, 3)},   {7, r2p_value(0, 0)},
                    {9, r2p_value(3, 1)}, {100, r2p_value(1, 1)}, {200, r2p_value(3, 0)}};
        spec.blobs[0].records = Bytes(120, 0);
        spec.blobs[1].records = Bytes(112, 1);
        spec.blobs[1].records.resize(224, 2);
        for (std::uint64_t visual : {100, 0, 200, 300}) {
            const Bytes record = testing::write_model(ModelSpec{visual, {}, {}, {}});
            spec.blobs[3].records.insert(spec.blobs[3].records.end(), record.begin(), record.end());
        }
        bytes_ = testing::write_assets_bin(spec).bytes;
        db_ = parse_assets_bin({bytes_.data(), bytes_.size()}).value();
        ids_ = build_id_index(db_);
    }

    Bytes bytes_;
    PrototypeDatabase db_;
    IdIndex ids_;
};

TEST_F(ResolveVisualTest, AVisualPathAnswersItsRecordAndAModelPathItsVisual) {
    auto direct = resolve_visual(db_, "direct.visual", ids_);
    ASSERT_TRUE(direct) << direct.error().full_text();
    EXPECT_EQ(direct->size(), 224u);
    EXPECT_EQ((*direct)[0], 1);
    // The first "ship.model" in file order is a/ship.model, whose visual is record 1.
    auto through_model = resolve_visual(db_, "ship.model", ids_);
    ASSERT_TRUE(through_model) << through_model.error().full_text();
    EXPECT_EQ(through_model->size(), 112u);
    EXPECT_EQ((*through_model)[0], 2);
}

TEST_F(ResolveVisualTest, FailuresNameTheQueryAndKeepTheirCause) {
    struct Case {
        const char* query;
        std::string text;
        std::string cause;
    } cases[] = {
        {"missing.visual", "Could not resolve visual: missing.visual",
         "path not found: missing.visual"},
        {"null.model", "ModelPrototype for 'null.model' has null visualResourceId", ""},
        {"a/model.model",
         "ModelPrototype 'a/model.model' visualResourceId resolved to blob 3 (expected 1)", ""},
        {"lost.model",
         "visualResourceId 0x000000000000012C from ModelPrototype 'lost.model' not found in r2p "
         "map",
         ""},
        {"paint.mat", "'paint.mat' resolved to blob 0 (expected 1=Visual or 3=Model)", ""},
    };
    for (const auto& c : cases) {
        auto result = resolve_visual(db_, c.query, ids_);
        ASSERT_FALSE(result) << c.query;
        EXPECT_EQ(result.error().display(), c.text);
        if (c.cause.empty()) {
            EXPECT_TRUE(result.error().causes().empty()) << c.query;
        } else {
            ASSERT_EQ(result.error().causes().size(), 1u);
            EXPECT_EQ(result.error().causes()[0].display(), c.cause);
        }
    }
}

}  // namespace
}  // namespace hullkit
