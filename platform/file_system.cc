/*
 * Implements the FileSystem seam straight on POSIX calls and keeps a process-wide pointer to the
 * file system in use. Files() reads that pointer on each call and falls back to the POSIX instance
 * when it is null, so UseFileSystem(nullptr) restores it. The POSIX methods pass results through
 * unchanged, including -1 with errno, and leave retries to callers such as File::ReadAt.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace platform {

namespace {

class PosixFileSystem final : public FileSystem {
public:
    int Open(const std::string& path, Mode mode) override {
        // O_CLOEXEC on every open keeps descriptors out of any program started through exec.
        int flags = O_CLOEXEC;
        switch (mode) {
            case Mode::ReadOnly: flags |= O_RDONLY; break;
            case Mode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
            case Mode::Append: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
        }
        // The 0666 mode is narrowed by the umask and only matters for the two modes that create.
        return ::open(path.c_str(), flags, 0666);
    }
    long ReadAt(int fd, void* buffer, size_t size, int64_t offset) override {
        return ::pread(fd, buffer, size, static_cast<off_t>(offset));
    }
    long WriteAt(int fd, const void* data, size_t size, int64_t offset) override {
        return ::pwrite(fd, data, size, static_cast<off_t>(offset));
    }
    long Append(int fd, const void* data, size_t size) override { return ::write(fd, data, size); }
    bool Sync(int fd) override { return ::fsync(fd) == 0; }
    int64_t SizeOf(int fd) override {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    bool HasName(int fd) override {
        struct stat st {};
        // A link count of zero means every name of the file was removed while it stayed open.
        return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
    }
    bool Truncate(int fd, int64_t length) override {
        return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    }
    // Duplicates and sets close-on-exec in one step, lowest free descriptor from 0 upward.
    int Duplicate(int fd) override { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
    void Close(int fd) override { ::close(fd); }
};

// Null means the POSIX file system; atomic so a load in Files() and a store in UseFileSystem do
// not race on the pointer.
std::atomic<FileSystem*> g_inUse{nullptr};

}  // namespace

FileSystem& PosixFiles() {
    // Never destroyed: the log and other function-local statics close their files from
    // their destructors at exit, possibly after this would have gone.
    static PosixFileSystem* posix = new PosixFileSystem;
    return *posix;
}

FileSystem& Files() {
    FileSystem* files = g_inUse.load();
    return files != nullptr ? *files : PosixFiles();
}

void UseFileSystem(FileSystem* files) { g_inUse.store(files); }

}  // namespace platform
