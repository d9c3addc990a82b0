/*
 * Looks up a ship's ranges by a name typed or sent in any common spelling. The constant rows are
 * turned once into a hash map whose keys come from normalize_ship_name, and ship_capabilities_for
 * passes its argument through the same function before searching, so both sides must keep using it
 * or known ships stop matching. Normalising lower-cases the whole text, then decodes it one code
 * point at a time and keeps, folds or drops each. After it is built the map is only read, which is
 * why look-ups take no lock.
 */
#include "refdata/ship_capabilities.hpp"

#include <cstdint>
#include <unordered_map>

#include "core/unicode_case.hpp"

namespace tidebell {

namespace {

// A range the table does not give.
constexpr float kNo = -1.0f;

// The four ranges are filled by position, so two swapped numbers in a row compile without
// complaint. The name is decoded as UTF-8 when the map is built, and a range that is not given is
// written as kNo, since a plain float cannot be absent.
struct TableRow {
    const char* name;
    float radar, hydro, torpedo, concealment;
};

// Well-known ships and their ranges in km.
constexpr TableRow kShipCapabilityTable[] = {
    {"Des Moines", 10.0f, kNo, kNo, 9.6f},
    {"Salem", 8.5f, kNo, kNo, 9.6f},
    {"Newport", 10.0f, kNo, kNo, 9.9f},
    {"Buffalo", 10.0f, kNo, kNo, 11.4f},
    {"Baltimore", 10.0f, kNo, kNo, 11.1f},
    {"Wichita", 10.0f, kNo, kNo, 10.7f},
    {"New Orleans", 10.0f, kNo, kNo, 11.9f},
    {"Rochester", 10.0f, kNo, kNo, 11.1f},
    {"Annapolis", 10.0f, kNo, kNo, 10.5f},
    {"Austin", 10.0f, 3.0f, kNo, 9.9f},
    {"Worcester", 9.9f, kNo, kNo, 9.6f},
    {"Seattle", 10.0f, kNo, kNo, 9.9f},
    {"Cleveland", 9.9f, kNo, kNo, 9.3f},
    {"Atlanta", kNo, kNo, 4.5f, 7.0f},
    {"Flint", 8.5f, kNo, 4.5f, 6.9f},
    {"Indianapolis", 9.0f, kNo, kNo, 10.7f},
    {"Boise", 9.0f, kNo, kNo, 10.4f},
    {"Missouri", 9.5f, kNo, kNo, 14.6f},
    {"Gearing", kNo, kNo, 10.5f, 5.9f},
    {"Fletcher", kNo, kNo, 10.5f, 5.8f},
    {"Benham", kNo, kNo, 10.5f, 6.0f},
    {"Somers", kNo, kNo, 10.5f, 6.8f},
    {"Black", 7.5f, kNo, 10.5f, 6.4f},
    {"Halsey", 9.0f, kNo, 10.5f, 6.5f},
    {"Moskva", 12.0f, kNo, kNo, 16.0f},
    {"Petropavlovsk", 12.0f, kNo, kNo, 11.0f},
    {"Alexander Nevsky", 12.0f, kNo, kNo, 12.4f},
    {"Riga", 12.0f, kNo, kNo, 11.7f},
    {"Tallinn", kNo, 4.0f, kNo, 12.2f},
    {"Stalingrad", 12.0f, kNo, kNo, 14.0f},
    {"Kronshtadt", kNo, kNo, kNo, 14.5f},
    {"Chapayev", 8.5f, kNo, kNo, 9.9f},
    {"Dmitri Donskoi", 11.7f, kNo, 8.0f, 11.9f},
    {"Kutuzov", kNo, kNo, kNo, 11.9f},
    {"Shchors", kNo, kNo, 8.0f, 11.7f},
    {"Khabarovsk", kNo, kNo, 4.0f, 7.9f},
    {"Grozovoi", kNo, kNo, 8.0f, 6.9f},
    {"Delny", kNo, kNo, 8.0f, 6.7f},
    {"Tashkent", kNo, kNo, 8.0f, 7.4f},
    {"Ragnar", 6.0f, kNo, kNo, 7.3f},
    {"Zaō", kNo, kNo, 12.0f, 9.9f},
    {"Yamato", kNo, kNo, kNo, 15.0f},
    {"Musashi", kNo, kNo, kNo, 16.4f},
    {"Shimakaze", kNo, kNo, 20.0f, 6.0f},
    {"Yūgumo", kNo, kNo, 12.0f, 5.6f},
    {"Harugumo", kNo, kNo, 8.0f, 6.5f},
    {"Kitakaze", kNo, kNo, 10.0f, 6.3f},
    {"Hayate", kNo, kNo, 12.0f, 5.9f},
    {"Yūdachi", kNo, kNo, 10.0f, 5.4f},
    {"Akizuki", kNo, kNo, 10.0f, 6.4f},
    {"Azuma", kNo, kNo, kNo, 13.6f},
    {"Yoshino", kNo, kNo, 12.0f, 13.0f},
    {"Ibuki", kNo, kNo, 8.0f, 9.5f},
    {"Großer Kurfürst", kNo, 5.9f, 6.0f, 16.0f},
    {"Preußen", kNo, 5.9f, 6.0f, 16.0f},
    {"Schlieffen", kNo, 5.9f, 6.0f, 15.3f},
    {"Bismarck", kNo, 5.0f, 6.0f, 13.3f},
    {"Friedrich der Große", kNo, 5.9f, 6.0f, 14.0f},
    {"Hindenburg", kNo, 5.9f, 6.0f, 11.4f},
    {"Roon", kNo, 5.9f, 6.0f, 11.9f},
    {"Hipper", kNo, 5.0f, 6.0f, 12.0f},
    {"Prinz Eugen", kNo, 5.0f, 6.0f, 12.4f},
    {"Ägir", kNo, 5.9f, 6.0f, 13.5f},
    {"Z-52", kNo, 6.0f, 8.0f, 6.6f},
    {"Z-46", kNo, 5.4f, 9.0f, 6.6f},
    {"Elbing", kNo, 6.0f, 6.0f, 6.8f},
    {"Z-42", kNo, 6.0f, 8.0f, 6.5f},
    {"Minotaur", 9.0f, kNo, 9.2f, 8.9f},
    {"Neptune", 9.0f, kNo, 9.2f, 9.3f},
    {"Edinburgh", 9.0f, kNo, 9.2f, 9.6f},
    {"Belfast", 8.5f, kNo, kNo, 9.6f},
    {"Belfast '43", 9.0f, kNo, 9.2f, 9.3f},
    {"Goliath", kNo, 6.0f, kNo, 12.9f},
    {"Drake", kNo, 6.0f, kNo, 12.4f},
    {"Cheshire", kNo, 6.0f, kNo, 12.6f},
    {"Conqueror", kNo, kNo, kNo, 13.0f},
    {"Thunderer", kNo, kNo, kNo, 13.0f},
    {"Daring", kNo, 3.0f, 10.0f, 5.9f},
    {"Jutland", kNo, 3.0f, 10.0f, 6.7f},
    {"Lightning", kNo, 3.0f, 8.0f, 5.6f},
    {"Druid", kNo, 3.0f, 10.0f, 6.9f},
    {"Henri IV", kNo, kNo, kNo, 10.5f},
    {"Saint-Louis", kNo, kNo, kNo, 12.4f},
    {"Colbert", kNo, kNo, kNo, 9.9f},
    {"Kléber", kNo, kNo, 10.0f, 7.3f},
    {"Marceau", kNo, kNo, 10.0f, 7.0f},
    {"Le Fantasque", kNo, kNo, 8.0f, 7.5f},
    {"Venezia", kNo, kNo, 6.0f, 11.5f},
    {"Napoli", kNo, kNo, 6.0f, 12.0f},
    {"Paolo Emilio", kNo, kNo, 6.0f, 6.9f},
    {"Yueyang", kNo, 3.0f, 16.7f, 6.7f},
    {"Chung Mu", kNo, 3.0f, 10.5f, 5.9f},
    {"Loyang", kNo, 5.0f, 9.2f, 6.6f},
    {"Halland", kNo, 3.9f, 13.5f, 6.7f},
    {"Småland", 6.0f, 3.9f, 13.5f, 6.9f},
    {"Östergötland", kNo, 3.9f, 13.5f, 6.6f},
    {"Friesland", kNo, kNo, kNo, 6.9f},
    {"Yukon", kNo, 4.0f, kNo, 11.9f},
    {"San Martín", 10.0f, kNo, kNo, 11.0f},
};

using CapabilityMap = std::unordered_map<std::string, ShipCapabilities>;

std::optional<float> range_of(float v) {
    if (v < 0.0f) return std::nullopt;
    return v;
}

// Built on first use, read-only afterwards.
const CapabilityMap& ship_capability_table() {
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait until the map is complete.
    static const CapabilityMap map = [] {
        CapabilityMap built;
        // Assigning through the key means that of two rows with the same normalised name the later
        // one would win. "Belfast" and "Belfast '43" stay apart because digits are kept: "belfast"
        // and "belfast43".
        for (const TableRow& row : kShipCapabilityTable)
            built[normalize_ship_name(row.name)] =
                ShipCapabilities{range_of(row.radar), range_of(row.hydro), range_of(row.torpedo),
                                 range_of(row.concealment)};
        return built;
    }();
    return map;
}

// What a lower-case code point folds to; empty when it is dropped.
std::string_view fold(char32_t c) {
    // Empty here does not mean "dropped": a caller that skipped its own test for plain letters and
    // digits would lose them.
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return {};  // handled by the caller
    // Lists lower-case forms only. An upper-case "É" (0xC9) would reach the default and vanish, so
    // the text has to be lower-cased before it gets here.
    switch (c) {
        // One code point may give two letters, which is why the result is a text and not a single
        // character.
        case 0xDF:
            return "ss";
        case 0xE6:
            return "ae";
        case 0x153:
            return "oe";
        case 0xE0:
        case 0xE1:
        case 0xE2:
        case 0xE3:
        case 0xE4:
        case 0xE5:
        case 0x101:
        case 0x103:
        case 0x105:
            return "a";
        case 0xE7:
        case 0x107:
        case 0x10D:
            return "c";
        case 0xF0:
            return "d";
        case 0xE8:
        case 0xE9:
        case 0xEA:
        case 0xEB:
        case 0x113:
        case 0x115:
        case 0x117:
        case 0x119:
        case 0x11B:
            return "e";
        case 0xEC:
        case 0xED:
        case 0xEE:
        case 0xEF:
        case 0x12B:
        case 0x12F:
        case 0x131:
            return "i";
        case 0x142:
            return "l";
        case 0xF1:
        case 0x144:
        case 0x148:
            return "n";
        case 0xF2:
        case 0xF3:
        case 0xF4:
        case 0xF5:
        case 0xF6:
        case 0xF8:
        // The "ō" of "Zaō" lands here, so a roster name written "Zao" finds the same key, "zao".
        case 0x14D:
        case 0x14F:
        case 0x151:
            return "o";
        case 0x15B:
        case 0x161:
            return "s";
        case 0xF9:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0x16B:
        case 0x16D:
        case 0x16F:
        case 0x171:
            return "u";
        case 0xFD:
        case 0xFF:
            return "y";
        case 0x17A:
        case 0x17C:
        case 0x17E:
            return "z";
        // Blanks, hyphens, apostrophes, the replacement value 0xFFFD and letters not listed above
        // all end here: "Z-52" becomes "z52". A separate combining accent is dropped too, so "e"
        // followed by U+0301 still gives "e".
        default:
            return {};
    }
}

// The next code point of `text` from `i` (advanced past it); a broken sequence gives one
// replacement value and skips one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    // Needs i to be less than text.size(); the loop condition in normalize_ship_name sees to that.
    const auto b0 = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte tell the length of the sequence; 0 marks a byte that cannot
    // start one, such as a stray continuation byte.
    std::size_t length = b0 < 0x80           ? 1
                         : (b0 >> 5) == 0x6  ? 2
                         : (b0 >> 4) == 0xE  ? 3
                         : (b0 >> 3) == 0x1E ? 4
                                             : 0;
    // The length is checked against the end of the text before the loop below reads the following
    // bytes, so a sequence cut off at the end is never read past it.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps only the payload bits of the first byte. For "é" (0xC3 0xA9) that is 3, and the loop
    // then makes (3 << 6) | 0x29 = 0xE9.
    char32_t c = length == 1   ? b0
                 : length == 2 ? (b0 & 0x1F)
                 : length == 3 ? (b0 & 0x0F)
                               : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Moves on by one byte and not by the whole length, so the byte that broke the sequence is
        // decoded in its own right: 0xC3 followed by "A" gives 0xFFFD and then "A".
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += length;
    return c;
}

}  // namespace

std::string normalize_ship_name(std::string_view name) {
    const std::string lower = unicode_lower(name);
    std::string out;
    // Enough for the whole result: a folded character takes at least two bytes in UTF-8 and gives
    // at most two letters.
    out.reserve(lower.size());
    // Has no step of its own, because next_code_point moves i forward by at least one byte on
    // every path, which also guarantees an end.
    for (std::size_t i = 0; i < lower.size();) {
        const char32_t c = next_code_point(lower, i);
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
            out.push_back(static_cast<char>(c));
        else
            out += fold(c);
    }
    return out;
}

std::optional<ShipCapabilities> ship_capabilities_for(std::string_view name) {
    // Answers before the table is touched, so an empty name does not cause it to be built. A name
    // made only of punctuation normalises to an empty key, which no row has, and is reported as
    // unknown below.
    if (name.empty()) return std::nullopt;
    const CapabilityMap& map = ship_capability_table();
    const auto it = map.find(normalize_ship_name(name));
    if (it == map.end()) return std::nullopt;
    // Returns a copy. A known ship can still lack single ranges: Yamato is found, but with
    // concealment alone.
    return it->second;
}
}  // namespace tidebell
