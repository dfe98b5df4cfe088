// A file descriptor, closed when its owner goes.
#pragma once

#include <unistd.h>

#include <utility>

// Only Release keeps this object from closing the descriptor.
class Fd {
public:
    explicit Fd(int fd = -1)
        : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd) {
        // The old descriptor goes to a temporary owner and is closed as Reset returns.
        Fd old(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};
