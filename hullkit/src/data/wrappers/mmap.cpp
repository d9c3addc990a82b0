/*
 * A file is opened, checked with fstat and mapped as private read-only pages, which the destructor
 * releases. The mapping is shared through a shared_ptr, so spans from bytes() are valid only while
 * some reference is held. Failures at each step come back as an IoError.
 */
#include "data/wrappers/mmap.hpp"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "data/wrappers/read_only_file.hpp"

namespace hullkit {

Result<std::shared_ptr<const MappedFile>, IoError> MappedFile::map(
    const std::filesystem::path& path) {
    // The descriptor is closed when this returns; the mapping does not need it.
    auto file = ReadOnlyFile::open(path);
    if (!file) return fail(std::move(file).error());
    auto info = file->status();
    if (!info) return fail(std::move(info).error());
    // Only a regular file can be mapped.
    if (!S_ISREG(info->st_mode))
        return fail(io_error_from_errno(S_ISDIR(info->st_mode) ? EISDIR : ENODEV));
    const auto size = static_cast<std::size_t>(info->st_size);
    // mmap refuses a length of zero, so an empty file gets a null pointer, which the destructor
    // knows not to unmap.
    if (size == 0) return std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0));
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file->descriptor(), 0);
    if (data == MAP_FAILED) return fail(io_error_from_errno(errno));
    return std::shared_ptr<const MappedFile>(
        new MappedFile(static_cast<const std::uint8_t*>(data), size));
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace hullkit
