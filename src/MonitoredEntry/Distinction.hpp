#pragma once
// The machine and account an entry points at, as a monitor last worked with them:
// when it differs from the current one, the entry now watches something else.

#include "MonitoredEntry/MFP.hpp"
#include "MonitoredEntry/User.hpp"

namespace MonitoredEntry {

class Entry;

class Distinction {
public:
    Distinction() = default;
    explicit Distinction(const Entry& entry);

    const MFP& GetMFP() const { return mfp_; }
    const User& GetUser() const { return user_; }

    friend bool operator==(const Distinction& a, const Distinction& b)
    {
        return a.mfp_ == b.mfp_ && a.user_ == b.user_;
    }
    friend bool operator!=(const Distinction& a, const Distinction& b) { return !(a == b); }

private:
    MFP mfp_;
    User user_;
};

/// The same password: equal bytes, or bytes that decipher to the same text (each
/// encipherment of a text gives other bytes). False when either does not decipher.
bool SamePassword(const Password& a, const Password& b);

/// What a subscription depends on is the same: the machine's addresses and the account.
/// The names shown for them and the password's encipherment (its nonce) do not count.
bool SameSubscription(const MFP& mfpA, const User& userA, const MFP& mfpB, const User& userB);

}  // namespace MonitoredEntry
