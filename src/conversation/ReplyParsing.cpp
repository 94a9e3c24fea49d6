#include "conversation/ReplyParsing.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kiroa {

namespace {

// What she says when the model answered with nothing to say: never an empty bubble.
QString spokenOrDefault(const QString& text) {
    return text.trimmed().isEmpty() ? QStringLiteral("うん、できたよ！") : text;
}

}  // namespace

SpokenReply parseModelReply(const QString& content) {
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    const QJsonValue reply = document.object().value(u"reply");
    if (document.isObject() && reply.isString()) {
        const QJsonValue emotion = document.object().value(u"emotion");
        return {spokenOrDefault(reply.toString()),
                emotion.isString() ? emotion.toString() : QStringLiteral("neutral")};
    }
    return {spokenOrDefault(content.trimmed()), QStringLiteral("happy")};
}

}  // namespace kiroa
