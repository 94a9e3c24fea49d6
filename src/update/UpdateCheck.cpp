/*
 * Checks the gateway's host for a newer release. checkForUpdate builds the version address from
 * the base URL and fetches it with a size and time limit. It hands the reply to readUpdateOffer,
 * which checks the JSON object and the download link's host and scheme, then compares versions
 * with isNewer. Each failure, a ClientError from the exchange included, ends in nullopt rather
 * than an error.
 */
#include "update/UpdateCheck.h"

#include "llm/ClientErrors.h"
#include "llm/HttpCall.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cstdint>

namespace kiroa {

namespace {

// The version answer is a few dozen bytes; anything much larger is not one.
constexpr qint64 maxAnswerBytes = 64 * 1024;

// Reads one dotted part as a decimal integer; trailing text or overflow gives 0, so "3rc1" counts
// as 0.
qint64 versionComponent(const QString& text) {
    const QByteArray digits = text.toLatin1();
    const char* begin = digits.constData();
    const char* end = begin + digits.size();
    // from_chars takes a leading "-" but not a "+".
    if (begin != end && *begin == '+') {
        ++begin;
        // After the stripped "+", a "-" would still be taken by from_chars, so "+-1" is made 0
        // here instead of -1.
        if (begin != end && *begin == '-')
            return 0;
    }
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return 0;
    return value;
}

QList<qint64> versionComponents(const QString& version) {
    QList<qint64> components;
    // SkipEmptyParts makes "1..2" and ".1.2." read the same as "1.2".
    for (const QString& part : version.split(u'.', Qt::SkipEmptyParts))
        components.append(versionComponent(part));
    return components;
}

std::optional<QUrl> versionAddress(const QString& gatewayBaseURL) {
    QUrl address(gatewayBaseURL, QUrl::StrictMode);
    // StrictMode rejects malformed text, and a URL without a host, such as a bare path, gives no
    // address.
    if (gatewayBaseURL.isEmpty() || !address.isValid() || address.host().isEmpty())
        return std::nullopt;
    address.setPath(QStringLiteral("/version.php"));
    address.setQuery(QString());
    address.setFragment(QString());
    if (!address.isValid())
        return std::nullopt;
    return address;
}

}  // namespace

std::optional<UpdateInfo> readUpdateOffer(const HttpReply& reply, const QUrl& gateway,
                                          const QString& runningVersion) {
    if (reply.status != 200)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject offer = document.object();
    const QJsonValue version = offer.value(u"version");
    const QJsonValue url = offer.value(u"url");
    if (!version.isString() || !url.isString())
        return std::nullopt;
    const QUrl download(url.toString(), QUrl::StrictMode);
    // The page is opened by the desktop, so only a web page on the gateway's own host will do.
    if (!download.isValid() || download.host() != gateway.host() ||
        (download.scheme() != u"https" && download.scheme() != u"http"))
        return std::nullopt;
    if (!isNewer(version.toString(), runningVersion))
        return std::nullopt;
    return UpdateInfo{version.toString(), download};
}

bool isNewer(const QString& candidate, const QString& current) {
    const QList<qint64> offered = versionComponents(candidate);
    const QList<qint64> running = versionComponents(current);
    // "1.10" against "1.9" compares 1 with 1, then 10 with 9, and is newer; "1.2" against "1.2.0"
    // runs out equal and is not.
    for (qsizetype i = 0; i < std::max(offered.size(), running.size()); ++i) {
        const qint64 a = offered.value(i, 0);
        const qint64 b = running.value(i, 0);
        if (a != b)
            return a > b;
    }
    return false;
}

QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(QString gatewayBaseURL,
                                                      QString runningVersion,
                                                      std::chrono::milliseconds timeout) {
    const std::optional<QUrl> address = versionAddress(gatewayBaseURL);
    if (!address || runningVersion.isEmpty())
        co_return std::nullopt;
    HttpExchangeRequest request{.url = *address, .maxBodyBytes = maxAnswerBytes};
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    // The same span is passed as both the timeout and the overall deadline.
    const HttpCallOptions limits{.timeout = timeout, .deadline = timeout};
    HttpReply reply;
    try {
        reply = co_await sendHttp(std::move(request), limits);
    } catch (const ClientError&) {
        co_return std::nullopt;
    }
    // The version address is passed as the gateway; it keeps the base URL's host, which is the
    // host the download link must match.
    co_return readUpdateOffer(reply, *address, runningVersion);
}

}  // namespace kiroa
