/*
 * Writes session files on one worker thread, using a single SessionEncoder for the thread's whole
 * life. The queue, busy flag, outcomes and stop request all share one mutex. wake announces new
 * work or a stop, and idle announces finished writes to flush. Outcomes are posted back to the
 * writer's own thread and emitted there.
 */
#include "history/SessionFileWriter.h"

#include "history/ChatSessionFile.h"
#include "support/AtomicFile.h"

namespace kiroa {

SessionFileWriter::SessionFileWriter(QString given, QObject* parent)
    : QObject(parent), folder(std::move(given)), thread([this] { run(); }) {}

SessionFileWriter::~SessionFileWriter() {
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void SessionFileWriter::write(ChatSession session) {
    {
        const std::lock_guard lock(mutex);
        if (!queued.contains(session.id))
            order.append(session.id);
        queued.insert(session.id, std::move(session));
    }
    wake.notify_one();
}

void SessionFileWriter::flush() {
    {
        std::unique_lock lock(mutex);
        // busy covers a session already taken off the queue but not yet written, so flush also
        // waits for that one.
        idle.wait(lock, [this] { return order.isEmpty() && !busy; });
    }
    reportOutcomes();
}

void SessionFileWriter::run() {
    SessionEncoder encoder;
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return stopping || !order.isEmpty(); });
        // A wake-up with an empty queue means stopping. While anything is still queued, the loop
        // keeps writing after stop is requested, so the destructor's join drains the queue.
        if (order.isEmpty())
            return;
        const ChatSession session = queued.take(order.takeFirst());
        busy = true;
        lock.unlock();

        const QByteArray bytes = encoder.encode(session);
        const bool succeeded =
            makePrivateDirectory(folder) &&
            writeFileAtomically(folder + u'/' + sessionFileName(session.id), bytes);

        lock.lock();
        busy = false;
        // Only the first outcome of a batch posts reportOutcomes. Later outcomes join the same
        // list, which that one call empties.
        const bool first = outcomes.isEmpty();
        outcomes.append({session.id, succeeded});
        if (first)
            QMetaObject::invokeMethod(this, &SessionFileWriter::reportOutcomes,
                                      Qt::QueuedConnection);
        idle.notify_all();
    }
}

void SessionFileWriter::reportOutcomes() {
    QList<Outcome> reported;
    {
        const std::lock_guard lock(mutex);
        reported.swap(outcomes);
    }
    for (const Outcome& outcome : reported)
        emit written(outcome.id, outcome.succeeded);
}

}  // namespace kiroa
