#pragma once
// Asks the person whether a machine's changed certificate is to be accepted: a Yes/No
// message on the GUI thread, both fingerprints shown. The asking worker never waits
// for it. Without a screen the answer is No.

#include "HTTP/Certificates.hpp"

namespace UI {

class CertificatePrompt : public HTTP::CertificateQuestion {
public:
    void Ask(const HTTP::CertificateChange& change, std::function<void(bool accept)> answer) override;
};

/// Opens the certificates file beside the data file and lets this prompt ask. A file
/// that cannot be read is set aside (certificates.dat.unreadable) and the person is
/// told so; every machine is then met as for the first time.
void OpenCertificates();

} // namespace UI
