/*
 * Checks the reader for binary gettext message catalogues. A small catalogue is built in memory
 * and looked up in both byte orders. Then single header or table fields are overwritten to show
 * that each broken offset, length or count ends in an error rather than a read outside the buffer.
 */
#include "game_params/mo_catalogue.hpp"

#include <gtest/gtest.h>

#include "support/game_files.hpp"
#include "support/game_params.hpp"

namespace hullkit {
namespace {

using testing::Bytes;

// The lengths are given explicitly because a plain C string would end at the embedded NUL that
// separates singular from plural: 8 + 1 + 9 = 18 and 4 + 1 + 5 = 10. Lookup then uses the singular
// id alone and returns the singular text.
const std::map<std::string, std::string> kMessages = {
    {"IDS_A", "Alpha"},
    {std::string("IDS_SHIP\0IDS_SHIPS", 18), std::string("ship\0ships", 10)},
};

TEST(MoCatalogueTest, ReadsBothByteOrdersAndPluralEntries) {
    for (bool big_endian : {false, true}) {
        auto catalogue = parse_mo_catalogue(testing::write_mo(kMessages, big_endian));
        ASSERT_TRUE(catalogue.ok()) << catalogue.error();
        EXPECT_EQ(catalogue->gettext("IDS_A"), "Alpha");
        EXPECT_EQ(catalogue->gettext("IDS_SHIP"), "ship");
        EXPECT_EQ(catalogue->gettext("IDS_MISSING"), "IDS_MISSING");
    }
}

TEST(MoCatalogueTest, EveryOffsetIsCheckedAgainstTheFile) {
    const Bytes good = testing::write_mo(kMessages);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* text;
    };
    // Each call patches a fresh copy, so a case has just one broken field.
    auto patched = [&](std::uint64_t at, std::uint32_t value) {
        Bytes bytes = good;
        testing::put_u32(bytes, at, value);
        return bytes;
    };
    // The header takes 28 bytes, so 27 is one short. Table entries are a 4-byte length and a
    // 4-byte offset: 28 + 4 is the offset of the first original, and 44 = 28 + 2 * 8 is the length
    // of the first translation. Moving the originals table to size - 4 leaves 4 bytes for the 16
    // it needs.
    const std::vector<Case> cases = {
        {"short", Bytes(good.begin(), good.begin() + 27), "catalogue shorter than its header"},
        {"magic", patched(0, 0x12345678), "not a catalogue: magic 0x12345678"},
        {"revision 2", patched(4, 0x00020000), "unsupported catalogue revision 0x00020000"},
        {"originals past the end", patched(12, static_cast<std::uint32_t>(good.size() - 4)),
         "catalogue string tables lie outside the file"},
        {"count past the end", patched(8, 0x10000000),
         "catalogue string tables lie outside the file"},
        {"a string past the end", patched(28 + 4, static_cast<std::uint32_t>(good.size())),
         "catalogue message 0 lies outside the file"},
        {"a length past the end", patched(44, 0x7fffffff),
         "catalogue message 0 lies outside the file"},
    };
    for (const auto& c : cases) {
        auto catalogue = parse_mo_catalogue(c.bytes);
        ASSERT_FALSE(catalogue.ok()) << c.what;
        EXPECT_EQ(catalogue.error(), c.text) << c.what;
    }
    EXPECT_TRUE(parse_mo_catalogue(patched(4, 0x00010001)).ok());  // revision 1.1
}

}  // namespace
}  // namespace hullkit
