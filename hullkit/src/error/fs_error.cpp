/*
 * Builds file-system errors in two steps and renders them. The factories set a kind and at most
 * the one payload it uses, leaving operation and path empty; with_operation later fills those two
 * on the same value, so kind and payload survive. Both renderings switch on the kind and read only
 * its own payload.
 */
#include "error/fs_error.hpp"

#include <utility>

namespace hullkit {

FsError fs_io_error(IoError io) {
    FsError error;
    error.kind = FsErrorKind::Io;
    error.io = std::move(io);
    return error;
}

FsError fs_not_found() {
    FsError error;
    error.kind = FsErrorKind::NotFound;
    return error;
}

FsError fs_other(std::string text) {
    FsError error;
    error.kind = FsErrorKind::Other;
    error.text = std::move(text);
    return error;
}

FsError fs_not_supported() {
    FsError error;
    error.kind = FsErrorKind::NotSupported;
    return error;
}

// Both fields are overwritten, so a second call replaces the earlier operation and path instead of
// nesting them.
FsError with_operation(FsError error, std::string operation, std::string path) {
    error.operation = std::move(operation);
    error.path = std::move(path);
    return error;
}

std::string kind_text(const FsError& error) {
    switch (error.kind) {
        case FsErrorKind::Io:
            return "IO error: " + error.io.text;
        case FsErrorKind::NotFound:
            return "The file or directory could not be found";
        case FsErrorKind::Other:
            return "FileSystem error: " + error.text;
        case FsErrorKind::NotSupported:
            return "Functionality not supported by this filesystem";
    }
    // Reached only when kind holds a value outside the enumeration.
    return {};
}

std::string display(const FsError& error) {
    // The operation alone decides: a path without one is not shown. NotFound with "Could not open
    // file" and "a.bin" gives "Could not open file for 'a.bin': The file or directory could not be
    // found".
    if (error.operation.empty()) return kind_text(error);
    return error.operation + " for '" + error.path + "': " + kind_text(error);
}

std::string debug(const FsError& error, DebugForm form) {
    std::string kind;
    switch (error.kind) {
        case FsErrorKind::Io:
            kind = debug_tuple("Io", debug(error.io, form), form);
            break;
        case FsErrorKind::NotFound:
            kind = "NotFound";
            break;
        case FsErrorKind::Other:
            kind = debug_tuple("Other", debug_quote(error.text), form);
            break;
        case FsErrorKind::NotSupported:
            kind = "NotSupported";
            break;
    }
    // The kind is already debug text and goes in unquoted, while operation and path are quoted
    // even when empty.
    return debug_fields("FsError",
                        {{"operation", debug_quote(error.operation)},
                         {"path", debug_quote(error.path)},
                         {"kind", kind}},
                        form);
}

}  // namespace hullkit
