// FileOps fakes that fail: the Nth system call, for walking a failure through
// every step of an operation, or every rename, so no replacement can complete;
// a disk that holds every flush until the test lets it go; one that counts the
// settings files written.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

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

// A disk that takes its time: from hold() on, each flush of a file (on
// whichever thread) waits until release(), or until kHoldLimit has passed,
// which a test reports as having been held up itself.
class HeldFlush : public FileOps {
public:
    static constexpr std::chrono::seconds kHoldLimit{5};

    void hold() {
        const std::lock_guard lock(mutex_);
        holding_ = true;
    }
    int fsync(int fd) override {
        std::unique_lock lock(mutex_);
        if (!holding_) {
            lock.unlock();
            return FileOps::fsync(fd);
        }
        ++held_;
        changed_.notify_all();
        if (!changed_.wait_for(lock, kHoldLimit, [this] { return released_; })) timedOut_ = true;
        lock.unlock();
        return FileOps::fsync(fd);
    }
    // Waits until a flush is being held (false after kHoldLimit).
    bool awaitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHoldLimit, [this] { return held_ > 0; });
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    // Whether some flush waited out kHoldLimit instead of being released.
    bool timedOut() {
        const std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    int held_ = 0;
    bool released_ = false;
    bool timedOut_ = false;
};

// A HeldFlush (holding nothing until hold()) that counts the settings files
// put in place; each costs two flushes to disk.
class SettingsWritesCounted : public HeldFlush {
public:
    int rename(const char* from, const char* to) override {
        if (std::string_view(to).ends_with("/popsweep.ini")) ++settingsWrites;
        return FileOps::rename(from, to);
    }
    int settingsWrites = 0;
};

}  // namespace popsweep::test
