#pragma once
// A certificate question that records what it is asked and holds the answers until
// the test gives them, as a person would, later and on another thread.

#include "HTTP/Certificates.hpp"

#include <functional>
#include <mutex>
#include <vector>

class HeldCertificateQuestion : public HTTP::CertificateQuestion {
public:
    void Ask(const HTTP::CertificateChange& change, std::function<void(bool)> answer) override
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(change);
        answers_.push_back(std::move(answer));
    }
    std::vector<HTTP::CertificateChange> Asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    /// Gives every held answer.
    void Answer(bool accept)
    {
        std::vector<std::function<void(bool)>> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(answers_);
        }
        for (auto& answer : pending)
            answer(accept);
    }

private:
    mutable std::mutex mutex_;
    std::vector<HTTP::CertificateChange> asked_;
    std::vector<std::function<void(bool)>> answers_;
};
