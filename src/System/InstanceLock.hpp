#pragma once
// The single-instance lock: an exclusive lock on a file named after the lock in the
// runtime directory. It is only ever tried, never waited for, and the system frees
// it when its owner dies.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace System {

class InstanceLock {
public:
    /// Opens (creating if needed) the lock file; throws SystemError when it cannot.
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Takes the lock without waiting; true if this object holds it now.
    bool TryTake();
    /// Gives the lock up (nothing happens if it is not held).
    void Release();
    bool Held() const { return held_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
};

/// How often the lock file is tried while its folder is out of reach (a runtime folder
/// being set up at login): every 500 ms, 120 times in all, a minute.
struct LockRetry {
    int attempts = 120;
    std::chrono::milliseconds pause{500};
};

/// Opens the lock file, trying again as `retry` says; the last failure passes on. A
/// folder that is not the user's own (UnsafeFolder) is refused at once: it does not go
/// away by waiting. `attempted` is told of every attempt (tests).
std::unique_ptr<InstanceLock> OpenInstanceLock(const std::string& name, const LockRetry& retry = {},
                                               const std::function<void()>& attempted = {});

}  // namespace System
