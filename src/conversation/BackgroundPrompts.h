#pragma once

#include "history/ChatMessage.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kiroa {

// One line per message, "ユーザー: " or "キロア: " and the text, joined by line feeds. The
// speaker label is fixed, whatever the mascot is called.
QString transcriptOf(QList<ChatMessage>::const_iterator begin,
                     QList<ChatMessage>::const_iterator end);
// Adds the lines of these messages to `transcript`, which holds those of the messages before.
void appendTranscript(QString& transcript, QList<ChatMessage>::const_iterator begin,
                      QList<ChatMessage>::const_iterator end);
// The last `count` messages (all when fewer).
QString transcriptOfLast(const QList<ChatMessage>& messages, qsizetype count);

// The system and user messages that ask for a summary of everything before the turn window.
QJsonArray summaryRequest(const QString& transcript);
// The request that turns the existing notes and the recent conversation into the new note list.
QJsonArray memoryRequest(const QStringList& existingNotes, const QString& transcript);
// The request for two or three lines on the user's tendencies.
QJsonArray analysisRequest(const QString& transcript);

// The notes of a memory reply: one per non-blank line, trimmed of spaces and tabs, any bullet
// the model wrote kept as it is.
QStringList parseMemoryNotes(const QString& content);

}  // namespace kiroa
