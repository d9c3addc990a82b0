// gettext ".mo" catalogues: the message ids of one build's "global.mo" with their first
// translation. The header, both tables and every string are checked against the file before
// use; a damaged catalogue fails with a text and nothing is installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "error/result.hpp"

namespace hullkit {

// Catalogues larger than this are refused unread; the game's is a few MiB.
inline constexpr std::uint64_t kMaxMoCatalogueSize = 256ULL * 1024 * 1024;

class MoCatalogue {
  public:
    // A plural entry is kept under its singular id with its first form.
    void add(std::string id, std::string translation);
    std::size_t size() const { return messages_.size(); }

    // gettext: the translation of the id, or the id itself when the catalogue lacks it.
    std::string_view gettext(std::string_view id) const;

  private:
    std::unordered_map<std::string, std::string> messages_;
};

// Magic 0x950412de in either byte order, major revision 0 or 1.
Result<MoCatalogue, std::string> parse_mo_catalogue(std::span<const std::uint8_t> bytes);
Result<MoCatalogue, std::string> read_mo_catalogue(const std::filesystem::path& path);

}  // namespace hullkit
