// IoError: a failure of the platform's file calls, as a kind and an English text. It is what
// the game-data readers carry where the system refused a file operation, and the form of the
// few input failures that read like one (a truncated package, a corrupt deflate stream).
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "error/debug_text.hpp"

namespace hullkit {

enum class IoErrorKind {
    NotFound,
    PermissionDenied,
    AlreadyExists,
    InvalidInput,
    InvalidData,
    UnexpectedEof,
    Other,
};

struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string text;
};

// The system's error number as an IoError: kind from the number, text "<message> (os error N)".
IoError io_error_from_errno(int error_number);
IoError io_error_from(const std::error_code& code);

std::string_view io_error_kind_name(IoErrorKind kind);

// The display text is the error's own text.
std::string display(const IoError& error);
std::string debug(const IoError& error, DebugForm form = DebugForm::OneLine);

}  // namespace hullkit
