#pragma once
// Hands work from the engine's, voice and worker threads to the GUI thread.
//
// The hand-over is the program's own: a queue under a mutex and an eventfd that the GUI
// thread watches. Qt's queued calls synchronise inside Qt, where the thread checker
// cannot see, so with them every object that changes hands would look like a race, and
// a real one would hide among them. The queue runs while an application object exists.

#include <QObject>

#include <functional>

namespace UI::GuiThread {

/// Runs `work` on the GUI thread later (also when called from the GUI thread itself),
/// unless `context`, an object of the GUI thread, is gone by then. Work posted while
/// no application object exists is dropped.
void Post(QObject* context, std::function<void()> work);

/// Runs `work` on the GUI thread later; nothing guards it.
void Post(std::function<void()> work);

/// Runs `work` on the GUI thread and returns once it has run: at once when called on
/// the GUI thread. Returns without running it when `context` is gone first or the
/// application object goes away.
void Run(QObject* context, std::function<void()> work);

}  // namespace UI::GuiThread
