/*
 * A status row that follows one running Job: a label with the job's text, a progress bar and an
 * optional cancel button, hidden while nothing is followed. Follow replaces the followed job and
 * wires that job's info, progress, finish and destruction signals to the row. Clear forgets the
 * job and hides the row. MarkBusy is separate: it disables a button and shows a busy icon until
 * the given job finishes or is destroyed.
 */
#include "Norvane/UI/Jobs/JobStatus.hpp"

#include "Norvane/UI/Window/ControlTable.hpp"
#include "Utility/StringIds.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

namespace UI {

JobStatus::JobStatus(QWidget* parent) : QWidget(parent)
{
    Named(this, LineId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = MakeControl<QLabel>(this, TextId);
    text_->setTextFormat(Qt::PlainText);
    bar_ = Named(new QProgressBar(this), BarId);
    bar_->setTextVisible(false);
    bar_->setMaximumWidth(120);
    cancel_ = MakeControl<QPushButton>(this, CancelId, StringId::Cancel);
    // A screen reader says what is being waited for with the bar.
    bar_->setAccessibleName(text_->text());
    layout->addWidget(text_, 1);
    layout->addWidget(bar_);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Only the job followed at click time is killed; after Clear, current_ is null and the
        // click does nothing.
        if (current_) current_->KillJob(Job::Kill::WithResult);
    });
    hide();
}

Job* JobStatus::Current() const { return current_; }

void JobStatus::Follow(Job* job, const QString& text, bool cancellable)
{
    // The old job's connections to this row are dropped first, so its late info, progress or
    // Finished signals cannot change or clear the row for the new job.
    if (current_) disconnect(current_, nullptr, this, nullptr);
    current_ = job;
    // A null or already stopped job leaves nothing to follow: the row is cleared and stays hidden.
    if (!job || !job->Running()) {
        Clear();
        return;
    }
    text_->setText(text);
    bar_->setAccessibleName(text);
    bar_->setRange(0, 0);  // moving until the job tells how far it is
    cancel_->setVisible(cancellable);
    cancel_->setEnabled(cancellable);
    connect(job, &Job::InfoChanged, this, [this](const QString& info) {
        text_->setText(info);
        bar_->setAccessibleName(info);
    });
    connect(job, &Job::ProgressChanged, this, [this](int percent) {
        // A negative percent puts the bar back into busy mode (range 0..0); otherwise, for
        // example, 40 shows as 40 of 100.
        if (percent < 0) {
            bar_->setRange(0, 0);
        } else {
            bar_->setRange(0, 100);
            bar_->setValue(percent);
        }
    });
    connect(job, &Job::Finished, this, [this] { Clear(); });
    // Clearing on destruction means current_ never points at a deleted job.
    connect(job, &QObject::destroyed, this, [this] { Clear(); });
    show();
}

void JobStatus::Clear()
{
    current_ = nullptr;
    hide();
    text_->clear();
}

void MarkBusy(QAbstractButton* button, Job* job)
{
    if (!button || !job || !job->Running()) return;
    // The old icon is kept by value so restore can put it back.
    const QIcon previous = button->icon();
    button->setEnabled(false);
    button->setIcon(button->style()->standardIcon(QStyle::SP_BrowserReload));
    button->setProperty("busy", true);
    // Because button is the connection context, the connections drop when the button is deleted;
    // the QPointer check also guards the call.
    QPointer<QAbstractButton> guarded(button);
    auto restore = [guarded, previous] {
        // The busy flag makes restore act only once. Finished and destroyed can both fire, and the
        // second call finds busy false and returns.
        if (!guarded || !guarded->property("busy").toBool()) return;
        guarded->setProperty("busy", false);
        guarded->setIcon(previous);
        guarded->setEnabled(true);
    };
    QObject::connect(job, &Job::Finished, button, restore);
    QObject::connect(job, &QObject::destroyed, button, restore);
}

}  // namespace UI
