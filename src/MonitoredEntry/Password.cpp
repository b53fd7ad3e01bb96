/*
 * Holds a password only as enciphered bytes; plain text is produced on demand through the codec
 * and checked inside a secret.
 */
#include "MonitoredEntry/Password.hpp"

#include "MonitoredEntry/PasswordCodec.hpp"

#include <ostrel/secret.hpp>

#include <algorithm>
#include <cstdint>

namespace MonitoredEntry {

namespace {
constexpr std::size_t kMaxPasswordLength = 28;
}

Password::Password(const std::wstring& plain) : data_(PasswordCodec::Encrypt(plain)) {}

Password Password::FromData(const Bytes& data)
{
    Password password;
    password.data_ = data;
    return password;
}

std::wstring Password::GetPlainText() const { return PasswordCodec::Decrypt(data_); }

bool Password::IsValid() const
{
    const ostrel::wsecret plain(GetPlainText());
    // Valid means at most 28 characters, all in the ASCII range; empty data deciphers to an empty,
    // valid password.
    return plain.size() <= kMaxPasswordLength && std::all_of(plain.str().begin(), plain.str().end(), [](wchar_t c) {
               return static_cast<std::uint32_t>(c) <= 127;
           });
}

}  // namespace MonitoredEntry
