/*
 * Reads a gettext catalogue from disk into a map from message id to translation. read_mo_catalogue
 * loads the file under a size limit and passes the bytes to parse_mo_catalogue, which settles the
 * byte order from the magic, checks both string tables and then adds the messages one by one.
 * Lookups go through gettext afterwards and need no file.
 */
#include "game_params/mo_catalogue.hpp"

#include <fmt/format.h>

#include "data/parser_utils.hpp"
#include "data/wrappers/read_only_file.hpp"

namespace hullkit {

namespace {

constexpr std::uint32_t kMoMagic = 0x950412de;
// Seven 32-bit words. The parser uses the first five; the last two describe the format's optional
// hash table, which is not needed here.
constexpr std::uint64_t kHeaderSize = 28;

// Reverses the four bytes: 0x950412de becomes 0xde120495, which is what the magic reads as in a
// big-endian file.
std::uint32_t byte_swapped(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

}  // namespace

// A repeated id replaces the earlier translation.
void MoCatalogue::add(std::string id, std::string translation) {
    messages_.insert_or_assign(std::move(id), std::move(translation));
}

// The view points into the catalogue when the id is found and at the caller's own text when it is
// not, so both must outlive the result.
std::string_view MoCatalogue::gettext(std::string_view id) const {
    const auto found = messages_.find(std::string(id));
    return found == messages_.end() ? id : std::string_view(found->second);
}

Result<MoCatalogue, std::string> parse_mo_catalogue(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) return fail(std::string("catalogue shorter than its header"));
    const std::uint32_t magic = load_u32_le(bytes.data());
    const bool swapped = magic == byte_swapped(kMoMagic);
    if (magic != kMoMagic && !swapped) {
        return fail(fmt::format("not a catalogue: magic 0x{:08X}", magic));
    }
    // Does no bounds check of its own: offsets must lie in the header or in a table already
    // checked.
    auto word = [&](std::uint64_t at) {
        const std::uint32_t value = load_u32_le(bytes.data() + at);
        return swapped ? byte_swapped(value) : value;
    };
    const std::uint32_t revision = word(4);
    if ((revision >> 16) > 1)
        return fail(fmt::format("unsupported catalogue revision 0x{:08X}", revision));
    // Held in 64 bits so that count * 8 cannot wrap; a 32-bit product could, and a huge count
    // would then pass the check below.
    const std::uint64_t count = word(8);
    const std::uint64_t originals = word(12);
    const std::uint64_t translations = word(16);
    if (!fits(originals, count * 8, bytes.size()) || !fits(translations, count * 8, bytes.size())) {
        return fail(std::string("catalogue string tables lie outside the file"));
    }
    // A table entry is 8 bytes, length first and then offset: entry 2 of a table at 28 has its
    // length at 44 and its offset at 48.
    auto text_at = [&](std::uint64_t table, std::uint64_t i) -> std::optional<std::string_view> {
        const std::uint64_t length = word(table + 8 * i);
        const std::uint64_t offset = word(table + 8 * i + 4);
        if (!fits(offset, length, bytes.size())) return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(bytes.data() + offset), length);
    };
    MoCatalogue catalogue;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto id = text_at(originals, i);
        const auto translation = text_at(translations, i);
        if (!id || !translation) {
            return fail(fmt::format("catalogue message {} lies outside the file", i));
        }
        // Plural entries: "singular\0plural" and "form 0\0form 1…".
        catalogue.add(std::string(id->substr(0, id->find('\0'))),
                      std::string(translation->substr(0, translation->find('\0'))));
    }
    return catalogue;
}

Result<MoCatalogue, std::string> read_mo_catalogue(const std::filesystem::path& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return fail(file.error().text);
    // One byte over the limit is asked for so that a file of exactly the limit can be told from a
    // larger one.
    auto bytes = file->read_up_to(kMaxMoCatalogueSize + 1);
    if (!bytes) return fail(bytes.error().text);
    if (bytes->size() > kMaxMoCatalogueSize) {
        return fail(fmt::format("catalogue larger than {} bytes", kMaxMoCatalogueSize));
    }
    return parse_mo_catalogue(*bytes);
}

}  // namespace hullkit
