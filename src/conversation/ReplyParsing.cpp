#include "conversation/ReplyParsing.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kiroa {

SpokenReply parseModelReply(const QString& content) {
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    const QJsonValue reply = document.object().value(u"reply");
    if (document.isObject() && reply.isString()) {
        const QJsonValue emotion = document.object().value(u"emotion");
        return {reply.toString(),
                emotion.isString() ? emotion.toString() : QStringLiteral("neutral")};
    }
    const QString text = content.trimmed();
    return {text.isEmpty() ? QStringLiteral("うん、できたよ！") : text, QStringLiteral("happy")};
}

}  // namespace kiroa
