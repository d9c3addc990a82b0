// FsError: the error of every operation of a game file-system layer. A layer raises it with a
// kind only; the GameVfs handle that passed the call adds the failed operation and its path,
// which make up the display text "<operation> for '<path>': <kind text>".
#pragma once

#include <string>

#include "error/debug_text.hpp"
#include "error/io_error.hpp"

namespace hullkit {

enum class FsErrorKind { Io, NotFound, Other, NotSupported };

struct FsError {
    FsErrorKind kind = FsErrorKind::Other;
    IoError io;        // Io only
    std::string text;  // Other only
    // Set by the handle that passed the call; empty inside a layer.
    std::string operation;
    std::string path;
};

FsError fs_io_error(IoError io);
FsError fs_not_found();
FsError fs_other(std::string text);
FsError fs_not_supported();

// The operation texts of the handle's calls.
inline constexpr const char* kCouldNotOpenFile = "Could not open file";
inline constexpr const char* kCouldNotReadDirectory = "Could not read directory";
inline constexpr const char* kCouldNotGetMetadata = "Could not get metadata";
inline constexpr const char* kCouldNotReadPath = "Could not read path";

// The error with the operation and path of the handle that passed it.
FsError with_operation(FsError error, std::string operation, std::string path);

// The kind's own text: "IO error: …", "The file or directory could not be found",
// "FileSystem error: …", "Functionality not supported by this filesystem".
std::string kind_text(const FsError& error);
// "<operation> for '<path>': <kind text>"; the kind text alone while no operation is set.
std::string display(const FsError& error);
std::string debug(const FsError& error, DebugForm form = DebugForm::OneLine);

}  // namespace hullkit
