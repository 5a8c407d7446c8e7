// The seam through which the server opens, reads, writes, syncs and closes its files (what
// LevelDB calls its Env). The POSIX one serves unless a test puts another in front of it:
// tests/support/faulty_file_system.h makes the Nth write fail, a write come out short, a
// sync fail or the disk fill up, to prove that no stored record is lost when the disk
// misbehaves. platform::File and the log write through it.
//
// Thread-safe: the POSIX file system has no state; the one in use is swapped only while no
// file is being written (a test's set-up and tear-down).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class FileSystem {
public:
    enum class Mode { ReadOnly, ReadWrite, Append };

    virtual ~FileSystem() = default;

    // A descriptor, or -1. ReadWrite and Append create a missing file.
    virtual int Open(const std::string& path, Mode mode) = 0;
    // One call each, as the system calls behave: they may transfer less than asked (the
    // caller goes on) and return -1 on an error, with errno set.
    virtual long ReadAt(int fd, void* buffer, size_t size, int64_t offset) = 0;
    virtual long WriteAt(int fd, const void* data, size_t size, int64_t offset) = 0;
    virtual long Append(int fd, const void* data, size_t size) = 0;
    virtual bool Sync(int fd) = 0;
    virtual int64_t SizeOf(int fd) = 0;  // -1 on an error
    // False once the open file has no name left (deleted or moved away under us).
    virtual bool HasName(int fd) = 0;
    virtual bool Truncate(int fd, int64_t length) = 0;
    virtual int Duplicate(int fd) = 0;
    virtual void Close(int fd) = 0;
};

// The file system in use.
FileSystem& Files();
// The operating system's, whatever is in use.
FileSystem& PosixFiles();
// Puts files in front of the POSIX file system; null puts the POSIX one back.
void UseFileSystem(FileSystem* files);

}  // namespace platform
