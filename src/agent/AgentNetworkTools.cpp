// The tools that go over the network: page fetch, web search and image generation.
#include "agent/AgentTools.h"

#include "agent/HtmlToText.h"
#include "llm/ClientErrors.h"
#include "llm/HttpCall.h"
#include "support/TextLength.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <chrono>
#include <optional>

namespace kiroa {
namespace {

// Byte cap for each fetched body; it is passed with truncateBody set.
constexpr qint64 maxPageBytes = 600'000;
// Extracted text longer than this is cut and marked as shortened.
constexpr qsizetype maxPageCharacters = 12'000;
// Five redirects are followed; when the sixth request answers with a redirect too, the fetch
// fails.
constexpr int maxRedirects = 5;

bool isWebURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // Anything other than http and https is refused, for the model's URL and for every redirect
    // target alike.
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

bool isFollowedRedirect(int status) {
    // Only these statuses are followed; 300, 304 and the rest end the loop and then fail the
    // status-200 check.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

ToolOutcome invalidURL() {
    return {QStringLiteral("エラー: http(s) の URL を指定してください"),
            QStringLiteral("⚠️ 不正なURL")};
}

ToolOutcome clientFailure(const QString& resultPrefix, const ClientError& error) {
    return {resultPrefix + error.description(), QStringLiteral("⚠️ ") + error.description()};
}

QString pageText(const QByteArray& body) {
    QString text = htmlToText(QString::fromUtf8(body));
    if (characterCount(text) > maxPageCharacters)
        text = leftCharacters(text, maxPageCharacters) + QStringLiteral("…（以下省略）");
    if (text.isEmpty())
        text = QStringLiteral("（本文を抽出できませんでした）");
    return text;
}

}  // namespace

QCoro::Task<ToolOutcome> AgentTools::fetchURL(QString url, CancellationTokenPtr cancellation,
                                              PageFetchOptions options) {
    // Surrounding spaces are dropped before parsing, and the trimmed text is shown when the URL
    // has no host.
    const QString trimmed = url.trimmed();
    const QUrl parsed(trimmed);
    if (!isWebURL(parsed))
        co_return invalidURL();

    // One deadline covers the whole redirect chain; each request gets the same timeout and
    // whatever time the deadline still has.
    const QDeadlineTimer deadline(options.timeout);
    QUrl target = parsed;
    HttpReply reply;
    for (int redirects = 0;; ++redirects) {
        HttpExchangeRequest request{
            .url = target,
            // Plain bytes: nothing here inflates a compressed page.
            .headers = {{"User-Agent", "Mozilla/5.0 (Macintosh) Kiroa/1.0"},
                        {"Accept-Encoding", "identity"}},
            .maxBodyBytes = maxPageBytes,
            .truncateBody = true,
            .refusesAddress = options.refusesAddress,
        };
        HttpCallOptions call{
            .timeout = options.timeout,
            .deadline =
                std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()),
            .cancellation = cancellation,
        };
        std::optional<ToolOutcome> failed;
        try {
            reply = co_await sendHttp(std::move(request), std::move(call));
        } catch (const ClientError& error) {
            failed = clientFailure(QStringLiteral("エラー: "), error);
        }
        if (failed)
            co_return *failed;
        // A redirect status without a Location ends the loop and is then reported by its status.
        if (!isFollowedRedirect(reply.status) || reply.location.isEmpty())
            break;
        if (redirects == maxRedirects) {
            co_return ToolOutcome{QStringLiteral("エラー: リダイレクトが多すぎます"),
                                  QStringLiteral("⚠️ リダイレクトが多すぎます")};
        }
        // A relative Location is resolved against the current target, not against the first URL.
        target = target.resolved(QUrl::fromEncoded(reply.location));
        // Each hop is checked again, so a redirect to a non-web scheme stops the fetch.
        if (!isWebURL(target))
            co_return invalidURL();
    }
    // Non-200 final replies, unfollowed redirects included, become a short error naming the
    // status.
    if (reply.status != 200) {
        co_return ToolOutcome{QStringLiteral("エラー: HTTP %1").arg(reply.status),
                              QStringLiteral("⚠️ 取得失敗 (%1)").arg(reply.status)};
    }
    // The summary names the host of the URL the model asked for, not the one reached after
    // redirects.
    const QString host = parsed.host();
    co_return ToolOutcome{pageText(reply.body),
                          QStringLiteral("🌐 取得: ") + (host.isEmpty() ? trimmed : host)};
}

QCoro::Task<ToolOutcome> AgentTools::webSearch(QString query, OpenAIClient client,
                                               CancellationTokenPtr cancellation) {
    std::optional<ToolOutcome> outcome;
    // Search failures become the tool's result instead of propagating; only ClientError is caught.
    try {
        const QString answer = co_await client.search(query, std::move(cancellation));
        outcome = ToolOutcome{answer, QStringLiteral("🔍 検索: ") + query};
    } catch (const ClientError& error) {
        outcome = clientFailure(QStringLiteral("検索エラー: "), error);
    }
    co_return *outcome;
}

QCoro::Task<ToolOutcome> AgentTools::generateImage(QString prompt, QString filename, QString size,
                                                   OpenAIClient client,
                                                   CancellationTokenPtr cancellation) const {
    QByteArray image;
    std::optional<ToolOutcome> failed;
    try {
        image = co_await client.generateImage(prompt, size, std::move(cancellation));
    } catch (const ClientError& error) {
        failed = clientFailure(QStringLiteral("画像生成エラー: "), error);
    }
    if (failed)
        co_return *failed;

    // Saving goes through saveData; a failure there is reported with the same prefixes as a failed
    // request.
    const ToolResult<QString> saved = saveData(image, filename);
    if (!saved.ok()) {
        co_return ToolOutcome{QStringLiteral("画像生成エラー: ") + saved.error().description(),
                              QStringLiteral("⚠️ ") + saved.error().description()};
    }
    const QString relative = relativePath(saved.value());
    // The third field carries the saved path, so callers can tell which file this run wrote.
    co_return ToolOutcome{QStringLiteral("画像を保存しました: ") + relative,
                          QStringLiteral("🎨 画像生成: ") + relative, saved.value()};
}

}  // namespace kiroa
