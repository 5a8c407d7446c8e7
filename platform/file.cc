/*
 * Wraps one descriptor from the file system in use in a move-only handle and turns its single-call
 * transfers into whole-buffer reads and writes. Each operation asks Files() at the moment it runs,
 * so a test's file system sees it. A handle holding -1 makes every operation fail or do nothing.
 */
#include "platform/file.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/file_system.h"

namespace platform {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The descriptor already held is closed before the other's is taken, so it is not leaked;
        // the self check keeps a self-move from closing the descriptor it would keep.
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File File::OpenReadWrite(const std::string& path) {
    File f;
    f.fd_ = Files().Open(path, FileSystem::Mode::ReadWrite);
    return f;
}

File File::OpenReadOnly(const std::string& path) {
    File f;
    f.fd_ = Files().Open(path, FileSystem::Mode::ReadOnly);
    return f;
}

File File::Duplicate() const {
    File f;
    if (fd_ >= 0) f.fd_ = Files().Duplicate(fd_);
    return f;
}

void File::Close() {
    if (fd_ >= 0) {
        Files().Close(fd_);
        fd_ = -1;
    }
}

bool File::ReadAt(int64_t offset, void* buffer, size_t size) const {
    if (fd_ < 0 || offset < 0) return false;
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        long n = Files().ReadAt(fd_, p, size, offset);
        // An interrupted call is retried at the same offset; any other error, or a zero return at
        // end of file, fails the whole read.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A short read moves buffer and offset on together: asking 100 bytes and getting 60 asks
        // for the remaining 40 at offset + 60.
        p += n;
        offset += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool File::WriteAt(int64_t offset, const void* data, size_t size) {
    if (fd_ < 0 || offset < 0) return false;
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        long n = Files().WriteAt(fd_, p, size, offset);
        // Same loop as ReadAt: EINTR retries, and a zero or failed write gives false with part of
        // the data possibly written.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int64_t File::Size() const { return fd_ >= 0 ? Files().SizeOf(fd_) : -1; }

bool File::Truncate(int64_t length) { return fd_ >= 0 && length >= 0 && Files().Truncate(fd_, length); }

bool File::Sync() { return fd_ >= 0 && Files().Sync(fd_); }

void File::StartWriteback(int64_t offset, int64_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
    // Calls the system directly rather than through Files(), so a test file system never sees it;
    // where the flag is undefined the call compiles to nothing.
    if (fd_ >= 0) ::sync_file_range(fd_, offset, size, SYNC_FILE_RANGE_WRITE);
#else
    (void)offset, (void)size;
#endif
}

}  // namespace platform
