#pragma once

#include <ostrel/exception.hpp>

#include <cerrno>
#include <string>
#include <utility>

/// A failure of the operating system, carrying its error code.
class SystemError : public ostrel::system_error {
public:
    explicit SystemError(int code = errno) : ostrel::system_error(code) {}
};

/// A folder the program would keep its private files in is not the user's own: another
/// user made it, or it is a link or a file. Never waited for: it does not go away.
class UnsafeFolder : public SystemError {
public:
    explicit UnsafeFolder(std::string folder) : SystemError(EACCES), folder_(std::move(folder)) {}
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

/// Another instance of the program holds the single-instance lock.
class ApplicationBusy : public ostrel::domain_error {
public:
    const char* what() const noexcept override { return "ApplicationBusy"; }
};
