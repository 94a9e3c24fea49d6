#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kiroa::test {

struct MultipartPart {
    QString name;
    QString filename;
    QString contentType;
    QByteArray content;
};

struct ScriptedReply {
    int status = 200;
    QByteArray body{};
    QByteArray contentType = "application/json";
    // Time the server waits before it answers.
    std::chrono::milliseconds delay{0};
    // Sends the headers and half the body, then closes the connection.
    bool dropConnection = false;
    // Repeats `body` until the client goes away (bounded at 64 MiB).
    bool endless = false;
    // Further response headers, e.g. "Location" of a redirect.
    QMap<QString, QString> headers{};

    static ScriptedReply json(const QJsonObject& object, int status = 200);
    // A chat completion whose first choice carries `message`.
    static ScriptedReply chatMessage(const QJsonObject& message);
    // A chat completion whose assistant message has this text content.
    static ScriptedReply chatContent(const QString& content);
    // A chat completion asking for one tool call.
    static ScriptedReply toolCall(const QString& id, const QString& name,
                                  const QJsonObject& arguments);
    static ScriptedReply error(int status, const QString& message);
    // Reads the reply form of the standalone gateway's script file.
    static ScriptedReply fromJson(const QJsonObject& object);
};

struct RecordedRequest {
    QString method;
    QString path;
    // Header names in lower case.
    QMap<QString, QString> headers;
    // Empty for multipart forms, whose fields are in `parts`.
    QByteArray body{};
    // The parsed body when it is a JSON object.
    std::optional<QJsonObject> json;
    QList<MultipartPart> parts;

    QJsonObject toJson() const;
};

// An OpenAI-compatible server on 127.0.0.1 that answers from a script and records every request.
// Like the real gateway, POSTs need "Authorization: Bearer <token>" (401 otherwise; with an empty
// token, like a local server, any Authorization header is refused), and a JSON body or multipart
// form whose "model" is one of the five role names or a model added by acceptModels (400
// otherwise). GET requests are served from the script without those checks (web pages, version
// queries), except "/v1/models", which needs the credential too. Unscripted paths answer 404.
class ScriptedGateway final {
public:
    explicit ScriptedGateway(QString token = QStringLiteral("test-token"));
    ~ScriptedGateway();
    ScriptedGateway(const ScriptedGateway&) = delete;
    ScriptedGateway& operator=(const ScriptedGateway&) = delete;

    int port() const { return listeningPort; }
    QString token() const { return bearerToken; }
    // "http://127.0.0.1:<port>/v1"
    QString baseURL() const;
    // "http://127.0.0.1:<port>" + path
    QString url(const QString& path) const;

    // Replies are used once each, in order; `path` is the full path, e.g. "/v1/chat/completions".
    void enqueue(const QString& path, ScriptedReply reply);
    // Answers every request on `path` once its queue is empty.
    void setFallback(const QString& path, ScriptedReply reply);
    // Answers every request on `path` once its queue is empty, from what the request says; takes
    // precedence over the fallback. Called on the server thread.
    void setResponder(const QString& path,
                      std::function<ScriptedReply(const RecordedRequest&)> responder);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString& path) const;
    // Models served besides the role names, as a service of the user's own would.
    void acceptModels(const QStringList& models);
    // Forgets the requests recorded so far (long runs would otherwise keep every one).
    void clearRequests();
    // Called on the server thread for every request, after it was recorded.
    void onRecorded(std::function<void(const RecordedRequest&)> callback);

private:
    struct Route {
        std::deque<ScriptedReply> queue;
        std::optional<ScriptedReply> fallback;
        std::function<ScriptedReply(const RecordedRequest&)> responder;
    };

    void handle(const httplib::Request& received, const std::string& body,
                const QList<MultipartPart>& parts, httplib::Response& response);
    std::optional<ScriptedReply> nextReply(const RecordedRequest& request);
    std::optional<ScriptedReply> validate(const RecordedRequest& request) const;
    void send(const ScriptedReply& reply, httplib::Response& response);

    QString bearerToken;
    std::unique_ptr<httplib::Server> server;
    std::thread serverThread;
    int listeningPort = 0;

    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::map<QString, Route> routes;
    QStringList extraModels;
    QList<RecordedRequest> recorded;
    std::function<void(const RecordedRequest&)> recordedCallback;
};

}  // namespace kiroa::test
