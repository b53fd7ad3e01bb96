#pragma once
// The failures of talking to a machine.

#include <ostrel/exception.hpp>

namespace HTTP {

/// Any transport failure; the base every caller of a request catches.
class Error : public ostrel::communication_failure {
public:
    const char* what() const noexcept override { return "HTTP::Error"; }
};

/// The machine could not be reached.
class OpenFailure : public Error {
public:
    const char* what() const noexcept override { return "HTTP::OpenFailure"; }
};

/// The machine took the connection but stopped answering within the timeout.
class NoAnswer : public Error {
public:
    const char* what() const noexcept override { return "HTTP::NoAnswer"; }
};

/// The machine answered 403.
class NoAuthority : public Error {
public:
    const char* what() const noexcept override { return "HTTP::NoAuthority"; }
};

/// The machine did not take the account's credentials that were sent (a wrong password
/// or account ID): 401 to a request that carried them. (403 stays NoAuthority: the
/// account may not do what was asked.)
class CredentialsRefused : public NoAuthority {
public:
    const char* what() const noexcept override { return "HTTP::CredentialsRefused"; }
};

/// A machine known to use Digest asked for Basic: the credentials were not sent, since
/// Basic would give the password away to whoever answers in its place.
class AuthenticationDowngrade : public NoAuthority {
public:
    const char* what() const noexcept override { return "HTTP::AuthenticationDowngrade"; }
};

/// The machine answered with a status other than 200 and 403.
class ServerError : public Error {
public:
    const char* what() const noexcept override { return "HTTP::ServerError"; }
};

/// The machine answered 404: what was asked for (a document) is not there.
class NotFound : public ServerError {
public:
    const char* what() const noexcept override { return "HTTP::NotFound"; }
};

/// An XML answer was expected and something else came.
class InvalidResponse : public Error {
public:
    const char* what() const noexcept override { return "HTTP::InvalidResponse"; }
};

/// An element's text or number could not be read.
class InvalidContentType : public InvalidResponse {
public:
    const char* what() const noexcept override { return "HTTP::InvalidContentType"; }
};

/// The machine showed another certificate than the one kept for it; nothing was sent.
/// The message names both fingerprints.
class CertificateChanged : public Error {
public:
    const char* what() const noexcept override { return "HTTP::CertificateChanged"; }
};

/// A document does not fit in the free space of the temporary folder it is received
/// into; the message names the folder and its free space.
class NoRoomForDocument : public Error {
public:
    const char* what() const noexcept override { return "HTTP::NoRoomForDocument"; }
};

/// The transport library refused to build or serialise a document; carries the
/// document's error code.
class SystemError : public ostrel::system_error {
public:
    explicit SystemError(int code) : ostrel::system_error(code) {}
};

}  // namespace HTTP
