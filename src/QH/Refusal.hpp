#pragma once
// Whether a failure of a request means that the machine refused the account's
// credentials: the one place that decides it, for the engine and the windows alike.

#include <exception>

namespace QH {

/// True when `failure` says that the machine refused the account's ID or password.
bool CredentialsRefused(const std::exception& failure);
bool CredentialsRefused(const std::exception_ptr& failure);

}  // namespace QH
