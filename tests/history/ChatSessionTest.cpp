/*
 * Tests session file encoding and decoding against a hand-written golden file, the reusable
 * SessionEncoder, and the title and subtitle computed from a session. Decoding is tolerant of
 * layout but strict about dates, roles, UUIDs and types, while encoding must reproduce the golden
 * bytes exactly. The encoder test checks that an encoder reused across differing sessions always
 * writes what a fresh encodeSession writes. Title cases count grapheme clusters, not UTF-16 code
 * units.
 */
#include "SessionFixture.h"
#include "history/ChatSessionFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace kiroa {
namespace {

using test::goldenSession;
using test::goldenSessionFile;

// A message with a fresh id at the fixed time 01:02:03 UTC.
ChatMessage said(ChatMessage::Role role, const QString& text) {
    return ChatMessage{
        .id = QUuid::createUuid(), .role = role, .text = text, .date = test::utcTime(1, 2, 3)};
}

// A session started at 01:00:00 and updated at 01:02:03 UTC.
ChatSession conversation(QList<ChatMessage> messages) {
    return ChatSession{.id = QUuid::createUuid(),
                       .startedAt = test::utcTime(1, 0, 0),
                       .updatedAt = test::utcTime(1, 2, 3),
                       .messages = std::move(messages)};
}

TEST(ChatSessionFile, EncodesByteForByteAsTheHandWrittenFile) {
    // Makes sure the golden file was actually loaded, so the equality below compares real bytes.
    ASSERT_FALSE(goldenSessionFile().isEmpty());
    EXPECT_EQ(encodeSession(goldenSession()), goldenSessionFile());
    EXPECT_EQ(sessionFileName(goldenSession().id),
              QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json"));
}

TEST(ChatSessionFile, DecodesTheHandWrittenFileAndDropsFractionsWhenWriting) {
    EXPECT_EQ(decodeSession(goldenSessionFile()), goldenSession());

    ChatSession session = goldenSession();
    // Encoding drops milliseconds, so adding 999 ms still writes the golden bytes.
    session.updatedAt = session.updatedAt.addMSecs(999);
    EXPECT_EQ(encodeSession(session), goldenSessionFile());
}

TEST(ChatSessionFile, DecodingVariants) {
    const QByteArray golden = goldenSessionFile();
    // Asserts that the replaced text occurs, so no case silently tests the unchanged golden file.
    auto variant = [&](const char* from, const char* to) {
        QByteArray changed = golden;
        EXPECT_TRUE(changed.contains(from)) << from;
        return changed.replace(from, to);
    };
    struct Case {
        const char* name;
        QByteArray file;
        bool decodes;
    };
    // Layout, key order, escaped slashes, lower-case UUIDs, offsets and a null artifactPath are
    // all accepted. Fractional seconds, a missing zone, an unknown role, braces, non-hex digits, a
    // missing text, a wrong type, extra nesting and truncated JSON are all rejected.
    const Case cases[] = {
        {"compact, unescaped slashes, keys in another order",
         R"({"updatedAt":"2025-03-03T05:05:09Z","startedAt":"2025-03-03T05:04:12Z","messages":[)"
         R"({"text":"a/b","role":"user","id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",)"
         R"("date":"2025-03-03T05:04:30Z","artifactPath":"/tmp/x"}],)"
         R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})",
         true},
        {"lower-case UUID",
         variant("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
         true},
        {"numeric offset", variant("05:04:12Z", "14:04:12+09:00"), true},
        {"artifactPath null", variant(R"("\/home\/yui\/Kiroa\/天気レポート.html")", "null"), true},
        {"fractional seconds", variant("05:04:30Z", "05:04:30.250Z"), false},
        {"date without zone", variant("05:04:30Z", "05:04:30"), false},
        {"unknown role", variant(R"("assistant")", R"("system")"), false},
        {"UUID in braces",
         variant(R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")",
                 R"("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")"),
         false},
        {"UUID with a non-hex digit",
         variant("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9", "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8FG"),
         false},
        {"missing text", variant(R"("text" : "天気)", R"("note" : "天気)"), false},
        {"artifactPath a number", variant(R"("\/home\/yui\/Kiroa\/天気レポート.html")", "1"),
         false},
        {"messages not an array", variant(R"("messages" : [)", R"("messages" : [[)"), false},
        {"not JSON", golden.left(golden.size() - 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeSession(c.file).has_value(), c.decodes) << c.name;

    const auto offset = decodeSession(variant("05:04:12Z", "14:04:12+09:00"));
    ASSERT_TRUE(offset);
    // 14:04:12+09:00 becomes 05:04:12 in UTC.
    EXPECT_EQ(offset->startedAt, test::utcTime(5, 4, 12));
    const auto withoutArtifact =
        decodeSession(variant(R"("\/home\/yui\/Kiroa\/天気レポート.html")", "null"));
    ASSERT_TRUE(withoutArtifact);
    // messages[1] is the message whose artifact path was replaced.
    EXPECT_EQ(withoutArtifact->messages[1].artifactPath, std::nullopt);
    // An absent path is written by leaving the key out, not as null.
    EXPECT_FALSE(encodeSession(*withoutArtifact).contains("artifactPath"));
}

TEST(ChatSessionFile, AnEncoderThatKeptEarlierMessagesWritesWhatAFreshOneWrites) {
    // The texts contain quotes, a line break, JSON-like text, and slash and backslash, so output
    // copied from an earlier encoding would show up in the byte comparison.
    const ChatSession before = conversation(
        {said(ChatMessage::Role::user, QStringLiteral("こんにちは\n\"messages\" : []")),
         said(ChatMessage::Role::assistant, QStringLiteral("やあ/\\")),
         said(ChatMessage::Role::user, QStringLiteral("三つ目"))});
    struct Edit {
        const char* name;
        std::function<void(ChatSession&)> apply;
    };
    const QList<Edit> edits = {
        {"a message added",
         [](ChatSession& s) {
             s.messages.append(said(ChatMessage::Role::assistant, QStringLiteral("ok")));
         }},
        {"a text changed under the same id", [](ChatSession& s) { s.messages[1].text += u"!"; }},
        {"a text changed in place to one as long",
         [](ChatSession& s) { s.messages[2].text[0] = u'四'; }},
        {"a message put first",
         [](ChatSession& s) {
             s.messages.prepend(said(ChatMessage::Role::assistant, QStringLiteral("前")));
         }},
        {"a date changed", [](ChatSession& s) { s.messages[0].date = test::utcTime(9, 9, 9); }},
        {"a role changed",
         [](ChatSession& s) { s.messages[2].role = ChatMessage::Role::assistant; }},
        {"a file attached",
         [](ChatSession& s) { s.messages[1].artifactPath = QStringLiteral("/tmp/a.html"); }},
        {"a message removed", [](ChatSession& s) { s.messages.removeAt(1); }},
        {"messages reordered", [](ChatSession& s) { std::swap(s.messages[0], s.messages[2]); }},
        {"one message twice", [](ChatSession& s) { s.messages.append(s.messages[0]); }},
        {"all messages gone", [](ChatSession& s) { s.messages.clear(); }},
        {"another session", [](ChatSession& s) { s = goldenSession(); }},
        {"the times changed", [](ChatSession& s) { s.updatedAt = test::utcTime(23, 0, 0); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // A new encoder per edit. It is primed with before, given the edited session, then given
        // before again, so state kept from either call must not leak into the next.
        SessionEncoder encoder;
        ASSERT_EQ(encoder.encode(before), encodeSession(before));
        ChatSession after = before;
        edit.apply(after);
        const QByteArray bytes = encoder.encode(after);
        EXPECT_EQ(bytes, encodeSession(after));
        EXPECT_EQ(decodeSession(bytes), after);
        // And back again, from what it kept of the edited session.
        EXPECT_EQ(encoder.encode(before), encodeSession(before));
    }
}

TEST(ChatSession, Title) {
    using Role = ChatMessage::Role;
    // Thirty kana, which are also thirty UTF-16 code units.
    const QString thirty =
        QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ");
    ASSERT_EQ(thirty.size(), 30);
    // Thirty user-perceived characters that take far more code units: a family emoji (seven
    // code points) and "e" with a combining acute accent.
    QString clusters;
    // Each repetition adds two clusters, the family emoji and the accented e, so 15 repetitions
    // give 30 clusters.
    for (int i = 0; i < 15; ++i)
        clusters += QStringLiteral("👨‍👩‍👧‍👦e\u0301");
    struct Case {
        const char* name;
        QList<ChatMessage> messages;
        QString title;
    };
    // The title is the first non-blank line of the first user message, trimmed at both ends with
    // inner spaces kept. Lines also end at \r\n or U+2028. More than 30 clusters are cut to 30
    // plus an ellipsis. No user message gives the untitled placeholder, but white space only gives
    // an empty string.
    const Case cases[] = {
        {"no messages", {}, QStringLiteral("（無題の会話）")},
        {"assistant only",
         {said(Role::assistant, QStringLiteral("おはよう"))},
         QStringLiteral("（無題の会話）")},
        {"leading empty lines",
         {said(Role::assistant, QStringLiteral("なあに？")),
          said(Role::user, QStringLiteral("\n\nこんにちは\n二行目")),
          said(Role::user, QStringLiteral("後の発言"))},
         QStringLiteral("こんにちは")},
        {"inner spaces kept, other line breaks",
         {said(Role::user, QStringLiteral("  a b\r\nc"))},
         QStringLiteral("a b")},
        {"line separator", {said(Role::user, QStringLiteral("上\u2028下"))}, QStringLiteral("上")},
        {"only white space", {said(Role::user, QStringLiteral(" \n\t "))}, QString()},
        {"exactly 30", {said(Role::user, thirty)}, thirty},
        {"31 characters", {said(Role::user, thirty + u'ま')}, thirty + u'…'},
        {"30 clusters", {said(Role::user, clusters)}, clusters},
        {"31 clusters", {said(Role::user, clusters + QStringLiteral("🌸"))}, clusters + u'…'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conversation(c.messages).title(), c.title) << c.name;
}

TEST(ChatSession, SubtitleIsInTokyoTime) {
    QList<ChatMessage> twelve(12, said(ChatMessage::Role::user, QStringLiteral("x")));
    ChatSession session = conversation(twelve);
    session.updatedAt = test::utcTime(5, 5, 9);
    // 05:05 UTC plus nine hours is 14:05 in Tokyo, followed by the message count.
    EXPECT_EQ(session.subtitle(), QStringLiteral("2025/3/3 14:05・12件"));

    // Past midnight in Tokyo while still the previous day in UTC.
    session.messages.resize(1);
    // 15:30 UTC on the year's last day is 00:30 of the next day in Tokyo, so the year and date
    // roll over too.
    session.updatedAt = QDateTime(QDate(2025, 12, 31), QTime(15, 30), QTimeZone::utc());
    EXPECT_EQ(session.subtitle(), QStringLiteral("2026/1/1 00:30・1件"));
}

}  // namespace
}  // namespace kiroa
