#pragma once
// Asks the person whether a machine's changed certificate is to be accepted: a Yes/No
// box with both fingerprints, default No. Questions wait in a queue of the prompt's own
// and are shown one at a time, each in a box of its own that blocks no window (modal to
// nothing); the next one comes when the open one is answered. Nobody waits for the
// person: the asking thread returns at once, the GUI thread goes on while the box is
// open, and the answer (which may write the certificates file) runs on a worker.
// Without a screen the answer is No.

#include "HTTP/Certificates.hpp"

#include <cstddef>
#include <memory>

namespace UI {

class CertificatePrompt : public HTTP::CertificateQuestion {
public:
    CertificatePrompt();
    /// Any thread; returns at once.
    void Ask(const HTTP::CertificateChange& change, std::function<void(bool accept)> answer) override;
    /// The questions not yet answered, the one on screen included.
    std::size_t Unanswered() const;

    struct Queue;

private:
    std::shared_ptr<Queue> queue_;
};

/// Opens the certificates file beside the data file and lets this prompt ask. A file
/// that cannot be read is set aside (certificates.dat.unreadable) and the person is
/// told so; every machine is then met as for the first time.
void OpenCertificates();

} // namespace UI
