// The error types of the game-data readers: each an enumeration with data, with a display
// text (the one-line message a user sees when a load fails), a debug text in one-line and
// multi-line form, and an optional source (the wrapped error). ErrorValue holds any one of
// them, an IoError, an FsError or a plain text: the context of an error report.
//
// Numbers in display texts: "hex" is upper-case without leading zeros, "hex8" eight
// zero-padded digits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "error/debug_text.hpp"
#include "error/fs_error.hpp"
#include "error/io_error.hpp"

namespace hullkit {

struct ErrorValue;

// The error of the pickle reader of the parameter database.
struct PickleError {
    struct Io {
        IoError error;
    };
    struct Eval {
        std::uint64_t offset = 0;
        std::string description;
    };
    struct Decoding {
        std::string description;
    };
    std::variant<Io, Eval, Decoding> value;
};

// Reading one resource index file. Travels only inside GameDataError::FileTree.
struct IdxError {
    struct IncorrectEndian {};
    struct UnsupportedVersion {
        std::uint32_t version = 0;
    };
    struct FileNotFound {
        std::string path;
    };
    struct IoError {
        hullkit::IoError error;
    };
    struct ParseError {
        std::string text;
    };
    std::variant<IncorrectEndian, UnsupportedVersion, FileNotFound, IoError, ParseError> value;
};

// Reads of byte-level formats, each bounded by the end of the data.
struct ParseError {
    struct PackedStringOutOfBounds {
        std::uint64_t offset = 0;
        std::uint64_t needed = 0;
        std::uint64_t available = 0;
    };
    struct Malformed {
        std::uint64_t offset = 0;
        std::string detail;
    };
    std::variant<PackedStringOutOfBounds, Malformed> value;
};

// Opening a game folder, its builds, resource packages and parameter database.
struct GameDataError {
    struct Io {
        IoError error;
    };
    struct Vfs {
        FsError error;
    };
    struct InvalidGameParamsData {};
    struct Pickle {
        PickleError error;
    };
    struct FileTree {
        IdxError error;
    };
    struct BuildNotFound {
        std::uint32_t build = 0;
    };
    struct ResPackagesNotFound {};
    // A reader's own message, with the error underneath it when there is one.
    struct Message {
        std::string message;
        std::shared_ptr<const ErrorValue> source;
    };
    std::variant<Io, Vfs, InvalidGameParamsData, Pickle, FileTree, BuildNotFound,
                 ResPackagesNotFound, Message>
        value;
};

// The asset database ("assets.bin").
struct AssetsBinError {
    struct InvalidMagic {
        std::uint32_t actual = 0;
        std::uint32_t expected = 0;
    };
    struct UnsupportedVersion {
        std::uint32_t actual = 0;
        std::uint32_t expected = 0;
    };
    struct OutOfBounds {
        std::uint64_t offset = 0;
    };
    struct ParseError {
        std::string text;
    };
    struct PathNotFound {
        std::string path;
    };
    struct PrototypeOutOfRange {
        std::uint64_t index = 0;
        std::uint64_t blob = 0;
        std::uint64_t count = 0;
    };
    std::variant<InvalidMagic, UnsupportedVersion, OutOfBounds, ParseError, PathNotFound,
                 PrototypeOutOfRange>
        value;
};

// Geometry files.
struct GeometryError {
    struct InvalidStride {
        std::uint64_t stride = 0;
    };
    struct UnsupportedIndexSize {
        std::uint16_t size = 0;
    };
    struct OutOfBounds {
        std::uint64_t offset = 0;
    };
    struct DecodeError {
        std::string text;
    };
    struct ParseError {
        std::string text;
    };
    std::variant<InvalidStride, UnsupportedIndexSize, OutOfBounds, DecodeError, ParseError> value;
};

// A run of bytes shorter than a model or visual record needs.
struct DataTooShort {
    std::uint64_t offset = 0;
    std::uint64_t need = 0;
    std::uint64_t have = 0;
};

// Model records.
struct ModelError {
    std::variant<DataTooShort> value;
};

// Visual records.
struct VisualError {
    struct ParseError {
        std::string text;
    };
    std::variant<DataTooShort, ParseError> value;
};

// Any error value a report can carry: one of the types above, an I/O error, a file-system
// error or a plain text.
struct ErrorValue {
    std::variant<std::string, IoError, FsError, GameDataError, IdxError, ParseError, PickleError,
                 AssetsBinError, GeometryError, ModelError, VisualError>
        value;
};

std::string display(const PickleError& error);
std::string display(const IdxError& error);
std::string display(const ParseError& error);
std::string display(const GameDataError& error);
std::string display(const AssetsBinError& error);
std::string display(const GeometryError& error);
std::string display(const ModelError& error);
std::string display(const VisualError& error);
std::string display(const ErrorValue& error);

std::string debug(const PickleError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const IdxError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const ParseError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const GameDataError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const AssetsBinError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const GeometryError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const ModelError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const VisualError& error, DebugForm form = DebugForm::OneLine);
std::string debug(const ErrorValue& error, DebugForm form = DebugForm::OneLine);

// The wrapped error, when the variant has one.
std::optional<ErrorValue> source(const IdxError& error);
std::optional<ErrorValue> source(const GameDataError& error);
std::optional<ErrorValue> source(const ErrorValue& error);

// The name under which reports know the value's type, for example
// "hullkit::error::GameDataError".
std::string_view type_name(const ErrorValue& error);

}  // namespace hullkit
