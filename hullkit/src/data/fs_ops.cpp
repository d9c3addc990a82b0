/*
 * Implements the read cursor over a file's bytes and the fallback bodies of the file-system slots.
 * Reading and seeking share one position, which may stand past the end. The fallbacks ignore their
 * arguments and fail with one common error, so a layer overrides only the operations it supports,
 * plus the diagnostic text, which has no fallback.
 */
#include "data/fs_ops.hpp"

#include <algorithm>
#include <cstring>

namespace hullkit {

std::size_t MemoryStream::read(std::span<std::uint8_t> out) {
    // Must come before the subtraction below, which is unsigned and would wrap for a position past
    // the end. With 10 bytes, position 8 and room for 5, a read copies 2 bytes; the next returns
    // 0.
    if (position_ >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(out.size(), bytes_.size() - position_);
    std::memcpy(out.data(), bytes_.data() + position_, count);
    position_ += count;
    return count;
}

bool MemoryStream::seek(std::int64_t offset, SeekFrom from) {
    std::int64_t base = 0;
    if (from == SeekFrom::Current) base = static_cast<std::int64_t>(position_);
    if (from == SeekFrom::End) base = static_cast<std::int64_t>(bytes_.size());
    std::int64_t target = 0;
    // The sum is tested for overflow before it is used. In a 10-byte stream, -3 from the end gives
    // 7, and -5 from position 2 is refused. A target beyond the end is accepted.
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return false;
    position_ = static_cast<std::uint64_t>(target);
    return true;
}

FsError vfs_not_supported() {
    return fs_not_supported();
}

Result<std::vector<std::string>, FsError> FsOps::read_dir(const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::create_dir(const std::string&) const {
    return fail(vfs_not_supported());
}
Result<MemoryStream, FsError> FsOps::open_file(const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::create_file(const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::append_file(const std::string&) const {
    return fail(vfs_not_supported());
}
Result<VfsMetadata, FsError> FsOps::metadata(const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::set_creation_time(const std::string&, FsTime) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::set_modification_time(const std::string&, FsTime) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::set_access_time(const std::string&, FsTime) const {
    return fail(vfs_not_supported());
}
Result<bool, FsError> FsOps::exists(const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::remove_file(const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::remove_dir(const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::copy_file(const std::string&, const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::move_file(const std::string&, const std::string&) const {
    return fail(vfs_not_supported());
}
FsStatus FsOps::move_dir(const std::string&, const std::string&) const {
    return fail(vfs_not_supported());
}

}  // namespace hullkit
