/*
 * Shared session data for the history tests. utcTime pins every timestamp to one UTC day, so
 * encoded output never varies. goldenSession builds the session kept in fixtures/session.json, and
 * goldenSessionFile returns that file's bytes for comparison.
 */
#pragma once

#include "history/ChatSession.h"

#include <QFile>
#include <QTimeZone>

namespace kiroa::test {

inline QDateTime utcTime(int hour, int minute, int second) {
    // The date is fixed, so only the time of day varies between timestamps.
    return QDateTime(QDate(2025, 3, 3), QTime(hour, minute, second), QTimeZone::utc());
}

// The session written by hand in fixtures/session.json.
inline ChatSession goldenSession() {
    return ChatSession{
        .id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")),
        .startedAt = utcTime(5, 4, 12),
        .updatedAt = utcTime(5, 5, 9),
        .messages =
            {
                {.id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9")),
                 .role = ChatMessage::Role::user,
                 .text = QStringLiteral("天気のレポートを書いて\n短めでお願い"),
                 .date = utcTime(5, 4, 30)},
                {.id = QUuid::fromString(QStringLiteral("1b2c3d4e-5f60-4172-93a4-b5c6d7e8f90a")),
                 .role = ChatMessage::Role::assistant,
                 .text = QStringLiteral("できたよ🌸 「天気レポート」を保存したよ！"),
                 .date = utcTime(5, 5, 9),
                 .artifactPath = QStringLiteral("/home/yui/Kiroa/天気レポート.html")},
            },
    };
}

inline QByteArray goldenSessionFile() {
    QFile file(QStringLiteral(KIROA_HISTORY_FIXTURES "/session.json"));
    // A fixture that cannot be opened comes back as an empty byte array, so a comparison against
    // it fails.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace kiroa::test
