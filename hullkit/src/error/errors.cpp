/*
 * Each error type is a variant wrapped in a struct, and this code gives those errors two texts and
 * a cause chain. display writes the message for users, debug writes the structure with its field
 * values, and source steps to an underlying error that the message leaves out. ErrorValue holds
 * one of the error types or a plain text, and its overloads dispatch to the one for the held type.
 * Wrapping errors call the same functions on what they wrap, so nested errors are rendered
 * recursively. Nothing here changes an error or keeps state.
 */
#include "error/errors.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace hullkit {

namespace {

// Joins several lambdas into one visitor by inheriting their call operators. std::visit needs a
// match for each alternative, so a new alternative without a lambda fails to compile instead of
// being missed at run time.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Upper-case digits without padding or prefix; the callers write the "0x" themselves.
std::string hex(std::uint64_t value) {
    return fmt::format("{:X}", value);
}
// Pads to at least eight digits, so 0x1A becomes "0000001A" and two compared values line up digit
// by digit.
std::string hex8(std::uint32_t value) {
    return fmt::format("{:08X}", value);
}
std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

// Shared by ModelError and VisualError, so both word a short read alike: need 16, offset 32 and
// have 4 give "data too short: need 16 bytes at offset 0x20, have 4".
std::string data_too_short_text(const DataTooShort& e) {
    return "data too short: need " + decimal(e.need) + " bytes at offset 0x" + hex(e.offset) +
           ", have " + decimal(e.have);
}

// The offset is decimal here, while the display text writes it in hexadecimal.
std::string data_too_short_debug(const DataTooShort& e, DebugForm form) {
    return debug_fields(
        "DataTooShort",
        {{"offset", decimal(e.offset)}, {"need", decimal(e.need)}, {"have", decimal(e.have)}},
        form);
}

}  // namespace

// --- Display ----------------------------------------------------------------------------------

std::string display(const PickleError& error) {
    // All lambdas of one visit must return the same type. The concatenations are std::string
    // already; in the overloads below, a bare literal is wrapped in std::string for that reason.
    return std::visit(
        Overloaded{
            [](const PickleError::Io& e) { return display(e.error); },
            [](const PickleError::Eval& e) {
                return "eval error at offset " + decimal(e.offset) + ": " + e.description;
            },
            [](const PickleError::Decoding& e) { return "decoding error: " + e.description; },
        },
        error.value);
}

std::string display(const IdxError& error) {
    return std::visit(
        Overloaded{
            [](const IdxError::IncorrectEndian&) {
                return std::string("File has incorrect endian markers");
            },
            [](const IdxError::UnsupportedVersion& e) {
                // This version is padded to eight lower-case digits, unlike the upper-case output
                // of hex8.
                return fmt::format("Unsupported idx version: 0x{:08x}", e.version);
            },
            [](const IdxError::FileNotFound& e) { return "File not found: " + e.path; },
            // The I/O error is the source, not part of the text.
            [](const IdxError::IoError&) { return std::string("I/O error"); },
            [](const IdxError::ParseError& e) { return "Parse error: " + e.text; },
        },
        error.value);
}

std::string display(const ParseError& error) {
    return std::visit(
        Overloaded{
            [](const ParseError::PackedStringOutOfBounds& e) {
                // The needed value is the end of the text, not its length. Where
                // read_packed_string could not compute that end in 64 bits, it shows as
                // 0xFFFFFFFFFFFFFFFF.
                return "packed string at 0x" + hex(e.offset) + " extends beyond file (need 0x" +
                       hex(e.needed) + ", have 0x" + hex(e.available) + ")";
            },
            [](const ParseError::Malformed& e) {
                // The detail is already rendered text: a packed-string field cut short at offset
                // 0x30 reads "byte reader parse error at 0x30: Parsing Error: (no context)".
                return "byte reader parse error at 0x" + hex(e.offset) + ": " + e.detail;
            },
        },
        error.value);
}

// Io, Vfs, Pickle and FileTree add no prefix and show the wrapped error's text as their own.
// source depends on this: it must not hand back an error whose text has already been shown.
std::string display(const GameDataError& error) {
    return std::visit(Overloaded{
                          [](const GameDataError::Io& e) { return display(e.error); },
                          [](const GameDataError::Vfs& e) { return display(e.error); },
                          [](const GameDataError::InvalidGameParamsData&) {
                              return std::string("Unexpected GameParams data type");
                          },
                          [](const GameDataError::Pickle& e) { return display(e.error); },
                          [](const GameDataError::FileTree& e) { return display(e.error); },
                          [](const GameDataError::BuildNotFound& e) {
                              return "Build " + decimal(e.build) + " not found in game directory";
                          },
                          [](const GameDataError::ResPackagesNotFound&) {
                              return std::string("res_packages directory not found");
                          },
                          [](const GameDataError::Message& e) { return e.message; },
                      },
                      error.value);
}

// Magic and version numbers are shown at full width in hexadecimal, offsets in hexadecimal without
// padding, and indexes and counts in decimal.
std::string display(const AssetsBinError& error) {
    return std::visit(
        Overloaded{
            [](const AssetsBinError::InvalidMagic& e) {
                return "invalid magic: 0x" + hex8(e.actual) + " (expected 0x" + hex8(e.expected) +
                       ")";
            },
            [](const AssetsBinError::UnsupportedVersion& e) {
                return "unsupported version: 0x" + hex8(e.actual) + " (expected 0x" +
                       hex8(e.expected) + ")";
            },
            [](const AssetsBinError::OutOfBounds& e) {
                return "data extends beyond file at 0x" + hex(e.offset);
            },
            [](const AssetsBinError::ParseError& e) { return "parse error: " + e.text; },
            [](const AssetsBinError::PathNotFound& e) { return "path not found: " + e.path; },
            [](const AssetsBinError::PrototypeOutOfRange& e) {
                return "prototype index " + decimal(e.index) + " out of range for blob " +
                       decimal(e.blob) + " (count: " + decimal(e.count) + ")";
            },
        },
        error.value);
}

// Strides and index sizes are byte-reader values shown in decimal; only the offset is in
// hexadecimal.
std::string display(const GeometryError& error) {
    return std::visit(
        Overloaded{
            [](const GeometryError::InvalidStride& e) {
                return "invalid vertex stride: " + decimal(e.stride);
            },
            [](const GeometryError::UnsupportedIndexSize& e) {
                return "unsupported index size: " + decimal(e.size);
            },
            [](const GeometryError::OutOfBounds& e) {
                return "data extends beyond file at 0x" + hex(e.offset);
            },
            [](const GeometryError::DecodeError& e) { return "meshopt decode error: " + e.text; },
            [](const GeometryError::ParseError& e) { return "parse error: " + e.text; },
        },
        error.value);
}

std::string display(const ModelError& error) {
    // std::get throws if the variant holds something else, so a further kind of ModelError would
    // need a visit here and in debug.
    return data_too_short_text(std::get<DataTooShort>(error.value));
}

// DataTooShort stands directly in this variant beside the nested ParseError, so it goes to the
// same helper as in ModelError.
std::string display(const VisualError& error) {
    return std::visit(Overloaded{
                          [](const DataTooShort& e) { return data_too_short_text(e); },
                          [](const VisualError::ParseError& e) { return "parse error: " + e.text; },
                      },
                      error.value);
}

// A single generic lambda covers the variant, so a new alternative needs only its own display
// overload to work here.
std::string display(const ErrorValue& error) {
    return std::visit(
        [](const auto& e) -> std::string {
            // if constexpr drops the branch not taken, so display is not instantiated for the
            // plain text, which is returned as it stands.
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, std::string>) {
                return e;
            } else {
                return display(e);
            }
        },
        error.value);
}

// --- Debug ------------------------------------------------------------------------------------

std::string debug(const PickleError& error, DebugForm form) {
    // The form is captured and passed down to wrapped errors, because the builders expect nested
    // values in the same form as the outer one.
    return std::visit(Overloaded{
                          [form](const PickleError::Io& e) {
                              return debug_tuple("Io", debug(e.error, form), form);
                          },
                          [form](const PickleError::Eval& e) {
                              // Numbers go in bare, while texts pass through debug_quote, so line
                              // breaks inside a description become \n and cannot disturb the
                              // indentation.
                              return debug_fields("Eval",
                                                  {{"offset", decimal(e.offset)},
                                                   {"description", debug_quote(e.description)}},
                                                  form);
                          },
                          [form](const PickleError::Decoding& e) {
                              return debug_tuple("Decoding", debug_quote(e.description), form);
                          },
                      },
                      error.value);
}

std::string debug(const IdxError& error, DebugForm form) {
    return std::visit(
        Overloaded{
            [](const IdxError::IncorrectEndian&) { return std::string("IncorrectEndian"); },
            [form](const IdxError::UnsupportedVersion& e) {
                // Debug output shows the number in decimal: version 0x02000000 appears here as
                // 33554432, though the display text keeps the hexadecimal form.
                return debug_tuple("UnsupportedVersion", decimal(e.version), form);
            },
            [form](const IdxError::FileNotFound& e) {
                return debug_tuple("FileNotFound", debug_quote(e.path), form);
            },
            [form](const IdxError::IoError& e) {
                // The wrapped I/O error is written out here, although display reduces it to "I/O
                // error".
                return debug_tuple("IoError", debug(e.error, form), form);
            },
            [form](const IdxError::ParseError& e) {
                return debug_tuple("ParseError", debug_quote(e.text), form);
            },
        },
        error.value);
}

// Both offsets are decimal here; display writes the same values in hexadecimal.
std::string debug(const ParseError& error, DebugForm form) {
    return std::visit(
        Overloaded{
            [form](const ParseError::PackedStringOutOfBounds& e) {
                return debug_fields("PackedStringOutOfBounds",
                                    {{"offset", decimal(e.offset)},
                                     {"needed", decimal(e.needed)},
                                     {"available", decimal(e.available)}},
                                    form);
            },
            [form](const ParseError::Malformed& e) {
                return debug_fields(
                    "Malformed", {{"offset", decimal(e.offset)}, {"detail", debug_quote(e.detail)}},
                    form);
            },
        },
        error.value);
}

// Wrapping variants nest their inner error as a tuple, so a Pickle error holding a decoding error
// reads Pickle(Decoding("...")) in the one-line form.
std::string debug(const GameDataError& error, DebugForm form) {
    return std::visit(
        Overloaded{
            [form](const GameDataError::Io& e) {
                return debug_tuple("Io", debug(e.error, form), form);
            },
            [form](const GameDataError::Vfs& e) {
                return debug_tuple("Vfs", debug(e.error, form), form);
            },
            [](const GameDataError::InvalidGameParamsData&) {
                return std::string("InvalidGameParamsData");
            },
            [form](const GameDataError::Pickle& e) {
                return debug_tuple("Pickle", debug(e.error, form), form);
            },
            [form](const GameDataError::FileTree& e) {
                return debug_tuple("FileTree", debug(e.error, form), form);
            },
            [form](const GameDataError::BuildNotFound& e) {
                return debug_fields("BuildNotFound", {{"build", decimal(e.build)}}, form);
            },
            [](const GameDataError::ResPackagesNotFound&) {
                return std::string("ResPackagesNotFound");
            },
            [form](const GameDataError::Message& e) {
                // An existing source is itself an error value, so this recurses down the chain
                // until a message without one writes None. Some is built in the same form, and its
                // lines are indented once by the tuple and again by the field list.
                std::string source =
                    e.source ? debug_tuple("Some", debug(*e.source, form), form) : "None";
                return debug_fields(
                    "Message", {{"message", debug_quote(e.message)}, {"source", source}}, form);
            },
        },
        error.value);
}

std::string debug(const AssetsBinError& error, DebugForm form) {
    // The two mismatch variants carry the same pair of fields and share this helper. The values
    // print in decimal here, and in eight-digit hexadecimal in display.
    auto expected_actual = [form](std::string_view name, std::uint32_t actual,
                                  std::uint32_t expected) {
        return debug_fields(name, {{"actual", decimal(actual)}, {"expected", decimal(expected)}},
                            form);
    };
    return std::visit(
        Overloaded{
            [&](const AssetsBinError::InvalidMagic& e) {
                return expected_actual("InvalidMagic", e.actual, e.expected);
            },
            [&](const AssetsBinError::UnsupportedVersion& e) {
                return expected_actual("UnsupportedVersion", e.actual, e.expected);
            },
            [form](const AssetsBinError::OutOfBounds& e) {
                return debug_fields("OutOfBounds", {{"offset", decimal(e.offset)}}, form);
            },
            [form](const AssetsBinError::ParseError& e) {
                return debug_tuple("ParseError", debug_quote(e.text), form);
            },
            [form](const AssetsBinError::PathNotFound& e) {
                return debug_tuple("PathNotFound", debug_quote(e.path), form);
            },
            [form](const AssetsBinError::PrototypeOutOfRange& e) {
                return debug_fields("PrototypeOutOfRange",
                                    {{"index", decimal(e.index)},
                                     {"blob", decimal(e.blob)},
                                     {"count", decimal(e.count)}},
                                    form);
            },
        },
        error.value);
}

// Variants with one unnamed value use the tuple form, and the offset keeps its field name.
std::string debug(const GeometryError& error, DebugForm form) {
    return std::visit(
        Overloaded{
            [form](const GeometryError::InvalidStride& e) {
                return debug_tuple("InvalidStride", decimal(e.stride), form);
            },
            [form](const GeometryError::UnsupportedIndexSize& e) {
                return debug_tuple("UnsupportedIndexSize", decimal(e.size), form);
            },
            [form](const GeometryError::OutOfBounds& e) {
                return debug_fields("OutOfBounds", {{"offset", decimal(e.offset)}}, form);
            },
            [form](const GeometryError::DecodeError& e) {
                return debug_tuple("DecodeError", debug_quote(e.text), form);
            },
            [form](const GeometryError::ParseError& e) {
                return debug_tuple("ParseError", debug_quote(e.text), form);
            },
        },
        error.value);
}

std::string debug(const ModelError& error, DebugForm form) {
    // Rests on DataTooShort being the held alternative, just as display does.
    return data_too_short_debug(std::get<DataTooShort>(error.value), form);
}

std::string debug(const VisualError& error, DebugForm form) {
    // A short read prints as DataTooShort at the top level, without a VisualError wrapper around
    // it.
    return std::visit(Overloaded{
                          [form](const DataTooShort& e) { return data_too_short_debug(e, form); },
                          [form](const VisualError::ParseError& e) {
                              return debug_tuple("ParseError", debug_quote(e.text), form);
                          },
                      },
                      error.value);
}

std::string debug(const ErrorValue& error, DebugForm form) {
    return std::visit(
        [form](const auto& e) -> std::string {
            // A plain text is quoted and escaped here, whereas display returns it raw; the other
            // alternatives go to their own debug overload with the form passed on.
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, std::string>) {
                return debug_quote(e);
            } else {
                return debug(e, form);
            }
        },
        error.value);
}

// --- Source -----------------------------------------------------------------------------------

std::optional<ErrorValue> source(const IdxError& error) {
    // display says only "I/O error" for this variant, so the cause is the one place where a reader
    // of the chain learns the actual failure.
    if (const auto* io = std::get_if<IdxError::IoError>(&error.value)) return ErrorValue{io->error};
    return std::nullopt;
}

// For a FileTree error that holds an I/O failure, display gives "I/O error" and the source is the
// I/O error itself. Returning the IdxError instead would repeat "I/O error" in the chain.
std::optional<ErrorValue> source(const GameDataError& error) {
    // Io, Vfs and Pickle display the wrapped error's own text; neither an IoError nor an
    // FsError records a further cause, so they have no source. FileTree passes on the source
    // of its IdxError.
    if (const auto* tree = std::get_if<GameDataError::FileTree>(&error.value))
        return source(tree->error);
    if (const auto* message = std::get_if<GameDataError::Message>(&error.value)) {
        // display shows the message alone, so its source is handed back as the next link. A
        // message without one falls through to the empty result.
        if (message->source) return *message->source;
    }
    return std::nullopt;
}

// Calling this again on each result walks the chain from the outermost error to its root, and the
// empty result ends the walk. Only GameDataError and IdxError can have a further cause; the other
// types, plain text included, end the chain at once.
std::optional<ErrorValue> source(const ErrorValue& error) {
    if (const auto* e = std::get_if<GameDataError>(&error.value)) return source(*e);
    if (const auto* e = std::get_if<IdxError>(&error.value)) return source(*e);
    return std::nullopt;
}

// The names are fixed literals, so the returned views stay valid after the error is gone. They are
// chosen by the held type alone, not by the variant inside it: each kind of GameDataError gives
// the same name.
std::string_view type_name(const ErrorValue& error) {
    return std::visit(
        Overloaded{
            [](const std::string&) { return std::string_view("text"); },
            [](const IoError&) { return std::string_view("hullkit::IoError"); },
            [](const FsError&) { return std::string_view("hullkit::FsError"); },
            [](const GameDataError&) { return std::string_view("hullkit::error::GameDataError"); },
            [](const IdxError&) { return std::string_view("IdxError"); },
            [](const ParseError&) {
                return std::string_view("hullkit::data::parser_utils::ParseError");
            },
            [](const PickleError&) { return std::string_view("hullkit::PickleError"); },
            [](const AssetsBinError&) {
                return std::string_view("hullkit::models::assets_bin::AssetsBinError");
            },
            [](const GeometryError&) {
                return std::string_view("hullkit::models::geometry::GeometryError");
            },
            [](const ModelError&) {
                return std::string_view("hullkit::models::model::ModelError");
            },
            [](const VisualError&) {
                return std::string_view("hullkit::models::visual::VisualError");
            },
        },
        error.value);
}

}  // namespace hullkit
