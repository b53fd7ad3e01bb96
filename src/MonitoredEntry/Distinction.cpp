/*
 * Captures an entry's machine and account, and compares passwords and subscription inputs so that
 * two encipherments of one password count as equal.
 */
#include "MonitoredEntry/Distinction.hpp"

#include "MonitoredEntry/Entry.hpp"

#include <ostrel/secret.hpp>

#include <exception>

namespace MonitoredEntry {

Distinction::Distinction(const Entry& entry)
    : mfp_(entry.GetProperty().GetMFP()), user_(entry.GetProperty().GetUser())
{
}

bool SamePassword(const Password& a, const Password& b)
{
    // Equal bytes settle it without deciphering; otherwise both are deciphered into secrets, and a
    // failure to decipher either one counts as different.
    if (a.GetData() == b.GetData()) return true;
    try {
        const ostrel::wsecret plainA(a.GetPlainText());
        const ostrel::wsecret plainB(b.GetPlainText());
        return plainA.str() == plainB.str();
    } catch (const std::exception&) {
        return false;
    }
}

bool SameSubscription(const MFP& mfpA, const User& userA, const MFP& mfpB, const User& userB)
{
    return mfpA.GetHost() == mfpB.GetHost() && mfpA.GetHTTP() == mfpB.GetHTTP() && mfpA.GetHTTPS() == mfpB.GetHTTPS() &&
           mfpA.GetSSL() == mfpB.GetSSL() && userA.GetID() == userB.GetID() &&
           SamePassword(userA.GetPassword(), userB.GetPassword());
}

}  // namespace MonitoredEntry
