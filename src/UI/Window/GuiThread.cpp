#include "Norvane/UI/Window/GuiThread.hpp"

#include "Norvane/UI/Desktop/Message.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace UI::GuiThread {

namespace {

struct Item {
    bool guarded = false;
    QPointer<QObject> context;
    std::function<void()> work;
    std::shared_ptr<std::promise<void>> finished;  // for a caller that waits
};

struct Queue {
    std::mutex lock;
    // Under the lock: the work waiting, the wake-up descriptor (-1 while no
    // application object exists) and the thread that runs the work.
    std::deque<Item> items;
    int wakeFd = -1;
    std::thread::id guiThread;
    // GUI thread only.
    QSocketNotifier* notifier = nullptr;
};

// Never destroyed: a thread may still post while the process ends.
Queue& TheQueue()
{
    static Queue* const queue = new Queue;
    return *queue;
}

bool OnGuiThread(Queue& queue)
{
    std::lock_guard guard(queue.lock);
    return queue.guiThread == std::this_thread::get_id();
}

bool Enqueue(Item item)
{
    Queue& queue = TheQueue();
    std::lock_guard guard(queue.lock);
    if (queue.wakeFd < 0) return false;
    queue.items.push_back(std::move(item));
    const std::uint64_t one = 1;
    // Only a full counter could refuse this, and then the descriptor is readable anyway.
    (void)!::write(queue.wakeFd, &one, sizeof one);
    return true;
}

void RunItem(Item& item)
{
    if (!item.guarded || item.context) {
        // No exception may cross the event loop: the person is told instead.
        try {
            item.work();
        } catch (const std::exception& error) {
            ReportHandlerFailure("queued work", error);
        }
    }
    if (item.finished) item.finished->set_value();
}

// Runs what is queued, one item at a time: work that opens a modal window lets the
// items behind it run in that window's event loop, as queued events would.
void Drain()
{
    Queue& queue = TheQueue();
    {
        std::lock_guard guard(queue.lock);
        std::uint64_t count = 0;
        if (queue.wakeFd >= 0) (void)!::read(queue.wakeFd, &count, sizeof count);
    }
    for (;;) {
        Item item;
        {
            std::lock_guard guard(queue.lock);
            if (queue.items.empty()) return;
            item = std::move(queue.items.front());
            queue.items.pop_front();
            // The item may open a modal window: what waits behind it must run in that
            // window's loop, so the descriptor is made readable again for it.
            if (!queue.items.empty() && queue.wakeFd >= 0) {
                const std::uint64_t one = 1;
                (void)!::write(queue.wakeFd, &one, sizeof one);
            }
        }
        RunItem(item);
    }
}

void Watch()
{
    Queue& queue = TheQueue();
    int fd = -1;
    {
        std::lock_guard guard(queue.lock);
        fd = queue.wakeFd;
    }
    if (fd < 0 || queue.notifier) return;
    queue.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(queue.notifier, &QSocketNotifier::activated, queue.notifier, [] { Drain(); });
    // Work posted before the notifier existed has already made the descriptor readable.
}

// When the application object goes: work still queued is dropped, callers waiting for
// theirs return.
void Stop()
{
    Queue& queue = TheQueue();
    std::deque<Item> dropped;
    int fd = -1;
    {
        std::lock_guard guard(queue.lock);
        dropped.swap(queue.items);
        fd = queue.wakeFd;
        queue.wakeFd = -1;
    }
    delete queue.notifier;
    queue.notifier = nullptr;
    if (fd >= 0) ::close(fd);
}

// Called from the application object's constructor, on the GUI thread.
void Start()
{
    Queue& queue = TheQueue();
    {
        std::lock_guard guard(queue.lock);
        queue.guiThread = std::this_thread::get_id();
    }
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "norvane4: no eventfd for the GUI thread's queue; work from other threads is dropped\n");
        return;
    }
    {
        std::lock_guard guard(queue.lock);
        queue.wakeFd = fd;
    }
    qAddPostRoutine(Stop);
    // The event dispatcher may not exist yet while the application object is built.
    if (QThread::currentThread()->eventDispatcher())
        Watch();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &Watch, Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(Start)

}  // namespace

void Post(QObject* context, std::function<void()> work)
{
    Item item;
    item.guarded = true;
    item.context = context;
    item.work = std::move(work);
    Enqueue(std::move(item));
}

void Post(std::function<void()> work)
{
    Item item;
    item.work = std::move(work);
    Enqueue(std::move(item));
}

void Run(QObject* context, std::function<void()> work)
{
    Queue& queue = TheQueue();
    if (OnGuiThread(queue)) {
        work();
        return;
    }
    Item item;
    item.guarded = true;
    item.context = context;
    item.work = std::move(work);
    item.finished = std::make_shared<std::promise<void>>();
    std::future<void> finished = item.finished->get_future();
    if (!Enqueue(std::move(item))) return;
    // A promise dropped unfulfilled (the application went) ends the wait as well.
    finished.wait();
}

}  // namespace UI::GuiThread
