#pragma once

#include "history/ChatSession.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kiroa {

// Writes session files into one folder on a thread of its own, so a save never makes the caller
// wait for the encoding or the disk. Each file is written atomically and owner-only, the folder
// created owner-only when it is missing. Sessions are written in the order they were first queued;
// a session queued again before its file was written is written once, as queued last, so a file
// never goes back to an older state. Whatever is queued is written before the writer is gone.
class SessionFileWriter final : public QObject {
    Q_OBJECT

public:
    explicit SessionFileWriter(QString folder, QObject* parent = nullptr);
    // Writes what is still queued; outcomes not yet reported are not reported any more.
    ~SessionFileWriter() override;

    void write(ChatSession session);
    // Returns once everything queued has been written and its outcome reported.
    void flush();

signals:
    // On the thread the writer lives in, once per file written.
    void written(QUuid id, bool succeeded);

private:
    struct Outcome {
        QUuid id;
        bool succeeded;
    };

    void run();
    void reportOutcomes();

    const QString folder;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    // Guarded by `mutex`: the sessions waiting, in the order of `order`.
    QList<QUuid> order;
    QHash<QUuid, ChatSession> queued;
    QList<Outcome> outcomes;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

}  // namespace kiroa
