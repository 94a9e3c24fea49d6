#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kiroa {

// One running application per configuration folder: a second launch tells the first one to
// come forward (the reopen) and ends. The key derives from the folder, so separate homes (and
// tests) never meet.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& configDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Tells a running instance to reopen; true when one answered.
    bool notifyRunning() const;
    // Starts answering later launches.
    bool listen();
    // Stops answering, so that a successor can take over (the character switch).
    void close();

signals:
    void reopenRequested();

private:
    QString key;
    QLocalServer* server = nullptr;
};

}  // namespace kiroa
