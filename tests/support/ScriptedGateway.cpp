/*
 * Builds the reply shapes the tests script and runs the scripted gateway. A cpp-httplib server on
 * its own thread passes each request to handle(), which records it and runs the onRecorded
 * callback. handle() then checks the credential and model in validate(), picks a reply with
 * nextReply() and writes it in send(). The routes, extra models, record and callback share one
 * mutex with the test thread; callbacks and responders are copied out under it and called without
 * it, so they can call back into the gateway without deadlocking. The destructor sets `stopped`
 * and wakes delayed replies before it stops the server and joins its thread.
 */
#include "support/ScriptedGateway.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <stdexcept>

namespace kiroa::test {
namespace {

// The models validate() accepts without acceptModels(); a model must match one of them exactly,
// case included.
const QStringList roleNames = {QStringLiteral("light"), QStringLiteral("heavy"),
                               QStringLiteral("search"), QStringLiteral("transcribe"),
                               QStringLiteral("image")};

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The byte offset at which an endless reply stops repeating: 64 << 20 is 67,108,864 bytes, so a
// client that never stops reading still sees the stream end.
constexpr std::size_t endlessLimit = 64u << 20;

}  // namespace

ScriptedReply ScriptedReply::json(const QJsonObject& object, int status) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = compact(object);
    return reply;
}

// Wraps the message as choice 0 of a non-streaming chat completion with a fixed id and
// finish_reason "stop".
ScriptedReply ScriptedReply::chatMessage(const QJsonObject& message) {
    return json(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("chatcmpl-test")},
        {QStringLiteral("object"), QStringLiteral("chat.completion")},
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                {QStringLiteral("message"), message},
                                {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}},
    });
}

ScriptedReply ScriptedReply::chatContent(const QString& content) {
    return chatMessage(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                   {QStringLiteral("content"), content}});
}

ScriptedReply ScriptedReply::toolCall(const QString& id, const QString& name,
                                      const QJsonObject& arguments) {
    // The arguments go in as a string holding compact JSON, not as a nested object, which is how
    // chat completions carry them.
    const QJsonObject call{
        {QStringLiteral("id"), id},
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("arguments"), QString::fromUtf8(compact(arguments))}}},
    };
    // The content is JSON null rather than an empty string when the message only calls a tool.
    return chatMessage(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                   {QStringLiteral("content"), QJsonValue()},
                                   {QStringLiteral("tool_calls"), QJsonArray{call}}});
}

ScriptedReply ScriptedReply::error(int status, const QString& message) {
    return json(
        QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message}}}},
        status);
}

// Missing keys give the defaults: status 200 (also for a non-numeric status), no delay, no drop,
// not endless, and the content type stays application/json unless content_type is present.
ScriptedReply ScriptedReply::fromJson(const QJsonObject& object) {
    ScriptedReply reply;
    reply.status = object.value(u"status").toInt(200);
    const QJsonValue body = object.value(u"body");
    // A string body is sent as its raw UTF-8 text, unquoted; objects and arrays become compact
    // JSON, and any other type leaves the body empty.
    if (body.isString()) {
        reply.body = body.toString().toUtf8();
    } else if (body.isObject()) {
        reply.body = compact(body.toObject());
    } else if (body.isArray()) {
        reply.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    }
    if (object.contains(u"content_type")) {
        reply.contentType = object.value(u"content_type").toString().toUtf8();
    }
    // A missing or negative delay_ms means no wait, since send() waits only when the count is
    // above zero.
    reply.delay = std::chrono::milliseconds(object.value(u"delay_ms").toInt());
    reply.dropConnection = object.value(u"drop").toBool();
    reply.endless = object.value(u"endless").toBool();
    return reply;
}

QJsonObject RecordedRequest::toJson() const {
    QJsonObject headerObject;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerObject.insert(it.key(), it.value());
    QJsonArray partArray;
    // Content is also given as UTF-8 text, so `size` carries the true byte count even when a
    // binary upload does not survive that conversion.
    for (const MultipartPart& part : parts) {
        partArray.append(QJsonObject{{QStringLiteral("name"), part.name},
                                     {QStringLiteral("filename"), part.filename},
                                     {QStringLiteral("content_type"), part.contentType},
                                     {QStringLiteral("size"), part.content.size()},
                                     {QStringLiteral("content"), QString::fromUtf8(part.content)}});
    }
    QJsonObject object{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("headers"), headerObject},
                       {QStringLiteral("body"), QString::fromUtf8(body)},
                       {QStringLiteral("parts"), partArray}};
    // The "json" key appears only when handle() could parse the body as a JSON object.
    if (json)
        object.insert(QStringLiteral("json"), *json);
    return object;
}

ScriptedGateway::ScriptedGateway(QString token)
    : bearerToken(std::move(token)), server(std::make_unique<httplib::Server>()) {
    // GET and DELETE take the body the library has already collected; they never see multipart
    // parts.
    auto plain = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, request.body, {}, response);
    };
    // POST and PUT take a ContentReader so that multipart forms can be collected field by field.
    auto withBody = [this](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader) {
        std::string body;
        QList<MultipartPart> parts;
        if (request.is_multipart_form_data()) {
            // The library hands multipart bodies over only as parsed parts.
            reader(
                [&parts](const httplib::MultipartFormData& header) {
                    // Each part header opens a new entry, and the data callback appends to the
                    // last one, so data must follow its header.
                    parts.append(MultipartPart{QString::fromStdString(header.name),
                                               QString::fromStdString(header.filename),
                                               QString::fromStdString(header.content_type),
                                               {}});
                    return true;
                },
                [&parts](const char* data, std::size_t length) {
                    parts.last().content.append(data, qsizetype(length));
                    return true;
                });
        } else {
            reader([&body](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
        }
        handle(request, body, parts, response);
    };
    // ".*" matches every path, so routing happens in nextReply() rather than in the library; only
    // these four methods get a handler.
    server->Get(".*", plain);
    server->Delete(".*", plain);
    server->Post(".*", withBody);
    server->Put(".*", withBody);
    // One request per connection, so stopping never waits for an idle keep-alive connection.
    server->set_keep_alive_max_count(1);
    // Binding before the thread starts makes port() valid as soon as the constructor returns; a
    // non-positive result means no port was bound.
    listeningPort = server->bind_to_any_port("127.0.0.1");
    if (listeningPort <= 0)
        throw std::runtime_error("the scripted gateway cannot bind a port");
    serverThread = std::thread([this] { server->listen_after_bind(); });
    // stop() before the accept loop runs would be lost, and the destructor would wait forever.
    while (!server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// `stopped` is set under the mutex before the notify, so a send() waiting out a delay returns at
// once and an endless provider ends at its next call, before the server is stopped and its thread
// joined.
ScriptedGateway::~ScriptedGateway() {
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    stopping.notify_all();
    server->stop();
    serverThread.join();
}

QString ScriptedGateway::baseURL() const {
    return url(QStringLiteral("/v1"));
}

QString ScriptedGateway::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(listeningPort).arg(path);
}

void ScriptedGateway::enqueue(const QString& path, ScriptedReply reply) {
    std::lock_guard lock(mutex);
    // operator[] creates the route on first use; the deque keeps replies in the order they were
    // enqueued.
    routes[path].queue.push_back(std::move(reply));
}

void ScriptedGateway::setFallback(const QString& path, ScriptedReply reply) {
    std::lock_guard lock(mutex);
    // Replaces any earlier fallback; the fallback is copied out for every request and never used
    // up.
    routes[path].fallback = std::move(reply);
}

void ScriptedGateway::setResponder(const QString& path,
                                   std::function<ScriptedReply(const RecordedRequest&)> responder) {
    std::lock_guard lock(mutex);
    routes[path].responder = std::move(responder);
}

QList<RecordedRequest> ScriptedGateway::requests() const {
    std::lock_guard lock(mutex);
    // Returns a copy so the caller can read it while the server thread keeps appending.
    return recorded;
}

QList<RecordedRequest> ScriptedGateway::requests(const QString& path) const {
    QList<RecordedRequest> matching;
    for (const RecordedRequest& request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

void ScriptedGateway::clearRequests() {
    std::lock_guard lock(mutex);
    recorded.clear();
}

void ScriptedGateway::onRecorded(std::function<void(const RecordedRequest&)> callback) {
    std::lock_guard lock(mutex);
    recordedCallback = std::move(callback);
}

// Order per request: the next queued reply, then the responder, then the fallback. An unknown
// path, or a route whose queue is empty and which has neither responder nor fallback, yields
// nullopt, which handle() turns into 404. The responder runs outside the lock so it may call into
// the gateway.
std::optional<ScriptedReply> ScriptedGateway::nextReply(const RecordedRequest& request) {
    std::function<ScriptedReply(const RecordedRequest&)> responder;
    {
        std::lock_guard lock(mutex);
        auto found = routes.find(request.path);
        if (found == routes.end())
            return std::nullopt;
        Route& route = found->second;
        if (!route.queue.empty()) {
            ScriptedReply reply = std::move(route.queue.front());
            route.queue.pop_front();
            return reply;
        }
        if (!route.responder)
            return route.fallback;
        responder = route.responder;
    }
    return responder(request);
}

void ScriptedGateway::acceptModels(const QStringList& models) {
    std::lock_guard lock(mutex);
    // Models only accumulate: duplicates are harmless and nothing removes one.
    extraModels += models;
}

// Returns the refusal to send instead of the scripted reply, or nullopt to go on; PUT, DELETE and
// every GET other than /v1/models pass unchecked.
std::optional<ScriptedReply> ScriptedGateway::validate(const RecordedRequest& request) const {
    const bool modelList = request.path == QLatin1String("/v1/models");
    if (request.method != QLatin1String("POST") && !modelList)
        return std::nullopt;
    // With an empty token any Authorization header is refused; otherwise it must read exactly
    // "Bearer " plus the token, e.g. "Bearer test-token". handle() lowercased the header names,
    // hence the lower-case key.
    const bool authorized = bearerToken.isEmpty()
                                ? !request.headers.contains(QStringLiteral("authorization"))
                                : request.headers.value(QStringLiteral("authorization")) ==
                                      QStringLiteral("Bearer ") + bearerToken;
    if (!authorized)
        return ScriptedReply::error(401, QStringLiteral("Invalid or missing bearer token"));
    // The model list needs only the credential, since it carries no model.
    if (modelList)
        return std::nullopt;
    QString model;
    // In a form the last field named "model" wins; without one the model stays empty and counts as
    // unknown unless an empty name was accepted.
    if (!request.parts.isEmpty()) {
        for (const MultipartPart& part : request.parts) {
            if (part.name == QLatin1String("model"))
                model = QString::fromUtf8(part.content);
        }
    } else if (request.json) {
        model = request.json->value(u"model").toString();
    } else {
        // A POST with neither form parts nor a JSON object body is refused with 400 before any
        // model check.
        return ScriptedReply::error(400, QStringLiteral("The body is not a JSON object"));
    }
    // roleNames never changes and is read unlocked; extraModels needs the lock because
    // acceptModels() can run on the test thread meanwhile.
    bool known = roleNames.contains(model);
    {
        std::lock_guard lock(mutex);
        known = known || extraModels.contains(model);
    }
    if (!known) {
        return ScriptedReply::error(400, QStringLiteral("Unknown model: ") + model);
    }
    return std::nullopt;
}

// Runs on the server thread. Every request is recorded before validation, so tests can also
// inspect the ones refused with 401 or 400.
void ScriptedGateway::handle(const httplib::Request& received, const std::string& body,
                             const QList<MultipartPart>& parts, httplib::Response& response) {
    RecordedRequest request;
    request.method = QString::fromStdString(received.method);
    request.path = QString::fromStdString(received.path);
    // Names are lowercased so lookups ignore the client's casing; for a repeated header only the
    // value inserted last is kept.
    for (const auto& [name, value] : received.headers) {
        request.headers.insert(QString::fromStdString(name).toLower(),
                               QString::fromStdString(value));
    }
    request.body = QByteArray::fromStdString(body);
    request.parts = parts;
    // A body that is invalid JSON or a JSON array leaves `json` empty; validate() then refuses the
    // POST.
    if (parts.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            request.json = document.object();
    }

    // Copied under the lock and called outside it, so the callback may use requests() without
    // deadlocking.
    std::function<void(const RecordedRequest&)> callback;
    {
        std::lock_guard lock(mutex);
        recorded.append(request);
        callback = recordedCallback;
    }
    if (callback)
        callback(request);

    if (auto refusal = validate(request)) {
        send(*refusal, response);
        return;
    }
    const std::optional<ScriptedReply> reply = nextReply(request);
    send(reply.value_or(
             ScriptedReply::error(404, QStringLiteral("No scripted reply for ") + request.path)),
         response);
}

// The delay waits on the condition variable rather than sleeping, so the destructor can cut it
// short; in that case the response is left untouched.
void ScriptedGateway::send(const ScriptedReply& reply, httplib::Response& response) {
    if (reply.delay.count() > 0) {
        std::unique_lock lock(mutex);
        if (stopping.wait_for(lock, reply.delay, [this] { return stopped; }))
            return;
    }
    response.status = reply.status;
    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
        response.set_header(it.key().toStdString(), it.value().toStdString());
    const std::string contentType = reply.contentType.toStdString();
    // Shared because the providers below run after send() returns, and the body must outlive this
    // call.
    auto body = std::make_shared<std::string>(reply.body.toStdString());
    if (reply.dropConnection) {
        // Announces the full length but writes only the first half, e.g. 10 of 20 bytes, then
        // returns false, which ends the connection mid-body.
        response.set_content_provider(body->size(), contentType,
                                      [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          sink.write(body->data(), body->size() / 2);
                                          return false;
                                      });
    } else if (reply.endless) {
        response.set_chunked_content_provider(
            contentType, [this, body](std::size_t offset, httplib::DataSink& sink) {
                {
                    std::lock_guard lock(mutex);
                    if (stopped)
                        return false;
                }
                if (offset >= endlessLimit || body->empty()) {
                    sink.done();
                    return true;
                }
                return sink.write(body->data(), body->size());
            });
    } else {
        response.set_content(*body, contentType);
    }
}

}  // namespace kiroa::test
