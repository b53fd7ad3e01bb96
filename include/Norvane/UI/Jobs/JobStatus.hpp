#pragma once
// The line a window shows while one of its jobs runs: what the job waits for, a bar
// (moving when the job cannot tell how far it is) and a Cancel that kills the job at
// once. Hidden while no job runs.

#include "Norvane/UI/Jobs/Job.hpp"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QAbstractButton;

namespace UI {



class JobStatus : public QWidget {
    Q_OBJECT
public:
    /// Control numbers (objectName) of the line and its parts.
    static constexpr int LineId = 9001;
    static constexpr int TextId = 9002;
    static constexpr int BarId = 9003;
    static constexpr int CancelId = 9004;

    explicit JobStatus(QWidget* parent);

    /// Shows `job` until it ends: `text` until the job says more, its progress, and
    /// Cancel, which kills it with a result (the window's result handler sees Killed).
    /// Without a cancel, the job cannot be stopped from here (a request that the machine
    /// carries out at once, such as a delete).
    void Follow(Job* job, const QString& text, bool cancellable = true);

    /// The job followed now, or null.
    Job* Current() const;

private:
    void Clear();

    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QPointer<Job> current_;
};

/// Shows on `button` that `job` runs for it: disabled, with a busy mark, until the job
/// ends; then as it was.
void MarkBusy(QAbstractButton* button, Job* job);

}  // namespace UI
