// A file system that misbehaves on purpose, in front of the real one for as long as it
// lives: the Nth write to a chosen file fails, comes out short, or finds the disk full, or
// a sync of that file fails. Everything else passes through. For tests that prove a store
// loses nothing it had already written when the disk lets it down.
#pragma once

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

#include "platform/file_system.h"

namespace testing_support {

class FaultyFileSystem : public platform::FileSystem {
public:
    enum class Fault {
        None,
        FailWrite,   // the write returns -1 (EIO) and writes nothing
        ShortWrite,  // half the bytes reach the file, then the next call fails (EIO)
        DiskFull,    // this write and every later one to the file fail with ENOSPC
        FailSync,    // fsync of the file fails (EIO); writes pass
    };

    FaultyFileSystem() { platform::UseFileSystem(this); }
    ~FaultyFileSystem() override { platform::UseFileSystem(nullptr); }
    FaultyFileSystem(const FaultyFileSystem&) = delete;
    FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

    // From now on, the nth write (counted from 1) to a file whose path ends in pathEnd.
    void Arm(Fault fault, const std::string& pathEnd, int nth = 1) {
        std::lock_guard<std::mutex> guard(lock_);
        fault_ = fault;
        pathEnd_ = pathEnd;
        countdown_ = nth;
        tripped_ = false;
    }
    void Disarm() { Arm(Fault::None, ""); }
    // Whether the armed fault has happened.
    bool Tripped() {
        std::lock_guard<std::mutex> guard(lock_);
        return tripped_;
    }

    int Open(const std::string& path, Mode mode) override {
        int fd = Real().Open(path, mode);
        std::lock_guard<std::mutex> guard(lock_);
        if (fd >= 0) paths_[fd] = path;
        return fd;
    }
    long ReadAt(int fd, void* buffer, size_t size, int64_t offset) override {
        return Real().ReadAt(fd, buffer, size, offset);
    }
    long WriteAt(int fd, const void* data, size_t size, int64_t offset) override {
        switch (WriteFault(fd)) {
            case Fault::FailWrite: errno = EIO; return -1;
            case Fault::DiskFull: errno = ENOSPC; return -1;
            case Fault::ShortWrite: {
                long n = Real().WriteAt(fd, data, size / 2, offset);
                std::lock_guard<std::mutex> guard(lock_);
                failNext_[fd] = true;  // the caller goes on with the rest: that fails
                return n;
            }
            default: return Real().WriteAt(fd, data, size, offset);
        }
    }
    long Append(int fd, const void* data, size_t size) override {
        switch (WriteFault(fd)) {
            case Fault::None:
            case Fault::FailSync: return Real().Append(fd, data, size);
            default: errno = EIO; return -1;
        }
    }
    bool Sync(int fd) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (fault_ == Fault::FailSync && Matches(fd)) {
                tripped_ = true;
                return false;
            }
        }
        return Real().Sync(fd);
    }
    int64_t SizeOf(int fd) override { return Real().SizeOf(fd); }
    bool HasName(int fd) override { return Real().HasName(fd); }
    bool Truncate(int fd, int64_t length) override { return Real().Truncate(fd, length); }
    int Duplicate(int fd) override {
        int copy = Real().Duplicate(fd);
        std::lock_guard<std::mutex> guard(lock_);
        if (copy >= 0) paths_[copy] = paths_[fd];
        return copy;
    }
    void Close(int fd) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            paths_.erase(fd);
            failNext_.erase(fd);
        }
        Real().Close(fd);
    }

private:
    static platform::FileSystem& Real() { return platform::PosixFiles(); }

    bool Matches(int fd) const {
        auto it = paths_.find(fd);
        if (it == paths_.end() || pathEnd_.empty()) return false;
        const std::string& path = it->second;
        return path.size() >= pathEnd_.size() && path.compare(path.size() - pathEnd_.size(), pathEnd_.size(), pathEnd_) == 0;
    }

    // What this write meets.
    Fault WriteFault(int fd) {
        std::lock_guard<std::mutex> guard(lock_);
        if (failNext_[fd]) {
            failNext_[fd] = false;
            return Fault::FailWrite;
        }
        if (fault_ == Fault::None || fault_ == Fault::FailSync || !Matches(fd)) return Fault::None;
        if (fault_ == Fault::DiskFull && tripped_) return Fault::DiskFull;
        if (--countdown_ > 0) return Fault::None;
        tripped_ = true;
        Fault fault = fault_;
        if (fault != Fault::DiskFull) fault_ = Fault::None;  // once
        return fault;
    }

    std::mutex lock_;
    std::map<int, std::string> paths_;  // guarded by lock_
    std::map<int, bool> failNext_;      // guarded by lock_
    Fault fault_ = Fault::None;         // guarded by lock_
    std::string pathEnd_;               // guarded by lock_
    int countdown_ = 0;                 // guarded by lock_
    bool tripped_ = false;              // guarded by lock_
};

}  // namespace testing_support
