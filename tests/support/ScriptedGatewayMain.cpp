// The scripted gateway as a program for end-to-end tests:
//   scripted-gateway --script script.json --record requests.jsonl [--port-file port.txt]
// script.json: {"token": "...", "routes": {"/v1/chat/completions": [reply, ...]},
//               "fallback": {"/v1/chat/completions": reply}, "models": ["qwen2.5:7b", ...]}
// with reply = {"status": 200, "body": {...} or "text", "content_type": "...", "delay_ms": 0,
//               "drop": false, "endless": false}.
// Prints "PORT <n>" on standard output once it listens, appends each request to the record file
// as one JSON line, and runs until SIGTERM or SIGINT.
#include "support/AtomicFile.h"
#include "support/ScriptedGateway.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <mutex>

using kiroa::test::RecordedRequest;
using kiroa::test::ScriptedGateway;
using kiroa::test::ScriptedReply;

namespace {

QString argument(const QStringList& arguments, const QString& name) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

}  // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString scriptPath = argument(arguments, QStringLiteral("--script"));
    const QString recordPath = argument(arguments, QStringLiteral("--record"));
    const QString portPath = argument(arguments, QStringLiteral("--port-file"));

    QFile scriptFile(scriptPath);
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "scripted-gateway: cannot read the script\n");
        return 2;
    }
    const QJsonObject script = QJsonDocument::fromJson(scriptFile.readAll()).object();

    // Signals are taken synchronously below; block them before any thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ScriptedGateway gateway(script.value(u"token").toString(QStringLiteral("test-token")));
    QStringList models;
    for (const QJsonValue& model : script.value(u"models").toArray())
        models.append(model.toString());
    gateway.acceptModels(models);
    const QJsonObject routes = script.value(u"routes").toObject();
    for (auto it = routes.begin(); it != routes.end(); ++it) {
        for (const QJsonValue& reply : it.value().toArray()) {
            gateway.enqueue(it.key(), ScriptedReply::fromJson(reply.toObject()));
        }
    }
    const QJsonObject fallbacks = script.value(u"fallback").toObject();
    for (auto it = fallbacks.begin(); it != fallbacks.end(); ++it) {
        gateway.setFallback(it.key(), ScriptedReply::fromJson(it.value().toObject()));
    }

    QFile record(recordPath);
    if (!recordPath.isEmpty() && !record.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "scripted-gateway: cannot write the record file\n");
        return 2;
    }
    std::mutex recordMutex;
    gateway.onRecorded([&](const RecordedRequest& request) {
        if (!record.isOpen())
            return;
        std::lock_guard lock(recordMutex);
        record.write(QJsonDocument(request.toJson()).toJson(QJsonDocument::Compact) + '\n');
        record.flush();
    });

    if (!portPath.isEmpty()) {
        // Written in one step so a test polling for the file never reads it half-written.
        (void)kiroa::writeFileAtomically(portPath, QByteArray::number(gateway.port()));
    }
    std::printf("PORT %d\n", gateway.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
