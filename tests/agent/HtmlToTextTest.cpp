/*
 * Checks htmlToText against referenceHtmlToText, a slow regular-expression statement of the same
 * conversion. The hand-picked cases pin each rule one by one. Thousands of random pages built from
 * tag and entity fragments must give identical output from both functions. Large pages of unclosed
 * openings must finish within a time bound.
 */
#include "agent/HtmlToText.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;

// The conversion written directly as its regular-expression replacements: with no bound on its
// running time, but the definition of the right answer.
QString referenceHtmlToText(QString text) {
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    text.replace(QRegularExpression(QStringLiteral("<script[\\s\\S]*?</script>"), ci), u" "_s);
    text.replace(QRegularExpression(QStringLiteral("<style[\\s\\S]*?</style>"), ci), u" "_s);
    text.replace(QRegularExpression(QStringLiteral("<!--[\\s\\S]*?-->"), ci), u" "_s);
    text.replace(
        QRegularExpression(QStringLiteral("</(p|div|br|li|h[1-6]|tr|section|article)>"), ci),
        u"\n"_s);
    // This runs after the block-tag rule, so closing block tags have already become newlines. "<>"
    // survives because [^>]+ needs at least one character.
    text.replace(QRegularExpression(QStringLiteral("<[^>]+>")), u" "_s);
    text.replace(u"&nbsp;"_s, u" "_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#39;"_s, u"'"_s);
    text.replace(u"&apos;"_s, u"'"_s);
    // &amp; is decoded last, so "&amp;amp;" becomes "&amp;" and is not decoded a second time.
    text.replace(u"&amp;"_s, u"&"_s);
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), u" "_s);
    // Three or more newlines, with only spaces or tabs between them, collapse to exactly one blank
    // line. Two newlines stay as they are.
    text.replace(QRegularExpression(QStringLiteral("\\n[ \\t]*\\n[ \\t]*\\n+")), u"\n\n"_s);
    return text.trimmed();
}

// Case-insensitive matching uses Unicode folding, so U+017F matches s and <ſcript> opens a script
// block. An unclosed <script> is only stripped as a tag, and </h7>, &copy; and &#60; are left as
// ordinary text or tags.
TEST(HtmlToText, AppliesEachRule) {
    struct Case {
        QString html;
        QString text;
    };
    const Case cases[] = {
        {u"a<SCRIPT type=x>var s = '<p>';</sCrIpT>b"_s, u"a b"_s},
        {u"a<script>1</script>b<script>2</script>c"_s, u"a b c"_s},
        {u"a<style>p{}</style>b<!-- <p>x</p> -->c"_s, u"a b c"_s},
        {u"a<\u017Fcript>x</script>b"_s, u"a b"_s},
        {u"a<script>never closed"_s, u"a never closed"_s},
        {u"<!--> still a comment -->x"_s, u"x"_s},
        {u"one</P>two</div>three<br>four</h6>five</h7>six"_s, u"one\ntwo\nthree four\nfive six"_s},
        {u"<a href=\"x\">link</a> and <>empty"_s, u"link and <>empty"_s},
        {u"&lt;b&gt; &amp;amp; &#39;x&apos; &quot;q&quot; a&nbsp;b &copy; &#60;"_s,
         u"<b> &amp; 'x' \"q\" a b &copy; &#60;"_s},
        {u"a \t  b\t\tc"_s, u"a b c"_s},
        {u"a\n\n\n\nb\n\nc\n \n\t\nd"_s, u"a\n\nb\n\nc\n\nd"_s},
        {u"  \n<p>Hello</p>\n\n  "_s, u"Hello"_s},
        {u"<script>only</script><style>styles</style>"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(htmlToText(c.html), c.text);
        EXPECT_EQ(referenceHtmlToText(c.html), c.text);
    }
}

// The fragments form partial tags, split entities and characters whose case folds are unusual
// (U+212A, dotted İ). The fixed seed makes every failing page reproducible.
TEST(HtmlToText, MatchesTheRegularExpressionsOnRandomPages) {
    const QStringList pieces = {
        u"<script>"_s, u"<SCRIPT "_s, u"</script>"_s,  u"</scrİpt>"_s, u"<\u017Ftyle>"_s,
        u"</style>"_s, u"<!--"_s,     u"-->"_s,        u"--"_s,        u"</p>"_s,
        u"</P >"_s,    u"</h3>"_s,    u"</h0>"_s,      u"</li>"_s,     u"</"_s,
        u"<"_s,        u">"_s,        u"&amp;"_s,      u"&lt;"_s,      u"&"_s,
        u"amp;"_s,     u"&nbsp;"_s,   u"&#39;"_s,      u" "_s,         u"\t"_s,
        u"\n"_s,       u"a"_s,        u"あ"_s,         u"😀"_s,         u"\u212A"_s,
        u"<div>"_s,    u"</DIV>"_s,   u"</section>"_s,
    };
    std::mt19937 random(20240531);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int page = 0; page < 3000; ++page) {
        QString html;
        for (int i = length(random); i > 0; --i)
            html += pieces[pick(random)];
        // ASSERT stops at the first mismatch and prints the page that caused it.
        ASSERT_EQ(htmlToText(html), referenceHtmlToText(html)) << html.toStdString();
    }
}

// Each page is hundreds of thousands of characters of openings that never close, or of blank-line
// runs. The two-second bound depends on the machine, but it separates linear from quadratic
// scanning at these sizes.
TEST(HtmlToText, HostilePagesTakeLinearTime) {
    const QStringList hostile = {
        QString(u"<script"_s).repeated(85'000),
        QString(u"<!--"_s).repeated(150'000),
        QString(u"<style>"_s).repeated(85'000) + u"</style>"_s,
        QString(u"<a"_s).repeated(300'000),
        QString(u"</"_s).repeated(300'000),
        QString(u"\n \n"_s).repeated(200'000),
    };
    for (const QString& page : hostile) {
        QElapsedTimer timer;
        timer.start();
        htmlToText(page);
        // A matcher that rescans from every unclosed opening is quadratic on each of these.
        EXPECT_LT(timer.elapsed(), 2000) << page.left(10).toStdString();
    }
}

}  // namespace
}  // namespace kiroa
