// FileOps fakes that fail: the Nth system call, for walking a failure through
// every step of an operation, or every rename, so no replacement can complete.
#pragma once

#include <cerrno>
#include <string>

#include "base/file_io.h"

namespace popsweep::test {

class FailingFileOps : public FileOps {
public:
    // failAt: 1-based number of the call that fails; 0 never fails.
    explicit FailingFileOps(int failAt = 0, int error = EIO) : failAt_(failAt), error_(error) {}

    int calls() const { return calls_; }
    bool failed() const { return failed_; }

    int open(const char* path, int flags, int mode) override {
        return fail() ? -1 : FileOps::open(path, flags, mode);
    }
    long write(int fd, const void* data, unsigned long size) override {
        return fail() ? -1 : FileOps::write(fd, data, size);
    }
    int fsync(int fd) override { return fail() ? -1 : FileOps::fsync(fd); }
    int close(int fd) override {
        // The descriptor is released even when close reports an error.
        const bool f = fail();
        const int r = FileOps::close(fd);
        return f ? -1 : r;
    }
    int rename(const char* from, const char* to) override {
        return fail() ? -1 : FileOps::rename(from, to);
    }
    int unlink(const char* path) override { return fail() ? -1 : FileOps::unlink(path); }

private:
    bool fail() {
        if (++calls_ != failAt_) return false;
        failed_ = true;
        errno = error_;
        return true;
    }
    int failAt_;
    int error_;
    int calls_ = 0;
    bool failed_ = false;
};

// Fails every rename, so no write can complete.
class RenameFails : public FileOps {
public:
    int rename(const char*, const char*) override {
        errno = EIO;
        return -1;
    }
};

}  // namespace popsweep::test
