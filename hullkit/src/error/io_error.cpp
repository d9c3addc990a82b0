/*
 * Turns system error numbers and std::error_code values into IoError and renders the result. Codes
 * of the system and generic categories take the same route as plain numbers, so kind and text are
 * derived in one place. Other codes keep their message alone.
 */
#include "error/io_error.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace hullkit {

namespace {

// ENOTDIR counts as not found because a path that runs through a non-directory cannot exist.
// InvalidData and UnexpectedEof do not come from here; a number without a case becomes Other, and
// its text still tells it apart.
IoErrorKind kind_of_errno(int error_number) {
    switch (error_number) {
        case ENOENT:
        case ENOTDIR:
            return IoErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return IoErrorKind::PermissionDenied;
        case EEXIST:
            return IoErrorKind::AlreadyExists;
        case EINVAL:
            return IoErrorKind::InvalidInput;
        default:
            return IoErrorKind::Other;
    }
}

}  // namespace

IoError io_error_from_errno(int error_number) {
    // On Linux, ENOENT is 2 and gives NotFound with "No such file or directory (os error 2)".
    return {kind_of_errno(error_number),
            fmt::format("{} (os error {})", std::system_category().message(error_number),
                        error_number)};
}

IoError io_error_from(const std::error_code& code) {
    // Another category numbers its errors in its own way, so its value must not be looked up as a
    // system error number.
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return io_error_from_errno(code.value());
    return {IoErrorKind::Other, code.message()};
}

std::string_view io_error_kind_name(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound:
            return "NotFound";
        case IoErrorKind::PermissionDenied:
            return "PermissionDenied";
        case IoErrorKind::AlreadyExists:
            return "AlreadyExists";
        case IoErrorKind::InvalidInput:
            return "InvalidInput";
        case IoErrorKind::InvalidData:
            return "InvalidData";
        case IoErrorKind::UnexpectedEof:
            return "UnexpectedEof";
        case IoErrorKind::Other:
            return "Other";
    }
    return "Other";
}

std::string display(const IoError& error) {
    return error.text;
}

std::string debug(const IoError& error, DebugForm form) {
    return debug_fields(
        "IoError",
        {{"kind", std::string(io_error_kind_name(error.kind))}, {"text", debug_quote(error.text)}},
        form);
}

}  // namespace hullkit
