// The text of a fetched web page. Small pages are compared with the plain regular-expression
// replacements the fast version stands in for.
#include "FuzzInput.h"

#include "agent/HtmlToText.h"

#include <QRegularExpression>

using namespace kiroa;

namespace {

// Reference conversion. It removes scripts, styles and comments (shortest match, any case), then
// turns the listed closing tags into line feeds and every other tag into a space. Next it decodes
// seven entities, collapses runs of spaces and tabs, shrinks blank-line runs and trims.
QString byRegularExpressions(QString text) {
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression script(QStringLiteral("<script[\\s\\S]*?</script>"), ci);
    static const QRegularExpression style(QStringLiteral("<style[\\s\\S]*?</style>"), ci);
    static const QRegularExpression comment(QStringLiteral("<!--[\\s\\S]*?-->"), ci);
    static const QRegularExpression closer(
        QStringLiteral("</(p|div|br|li|h[1-6]|tr|section|article)>"), ci);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    // Matches three or more line feeds with only spaces or tabs between them, e.g. "\n \n\t\n" (by
    // then "\n \n \n"), which becomes "\n\n".
    static const QRegularExpression blankLines(QStringLiteral("\\n[ \\t]*\\n[ \\t]*\\n+"));
    text.replace(script, QStringLiteral(" "));
    text.replace(style, QStringLiteral(" "));
    text.replace(comment, QStringLiteral(" "));
    // Closers go before the generic tag rule, so "</p>" becomes a line feed rather than a space.
    text.replace(closer, QStringLiteral("\n"));
    text.replace(tag, QStringLiteral(" "));
    // "&amp;" last, so that no entity is decoded twice.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // For example, "&amp;lt;" ends as "&lt;"; decoding "&amp;" first would go on to turn it into
    // "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(blanks, QStringLiteral(" "));
    text.replace(blankLines, QStringLiteral("\n\n"));
    return text.trimmed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString html = QString::fromUtf8(fuzz::bytesOf(data, size));
    const QString text = htmlToText(html);
    // Removing tags and decoding entities never lengthens the text, so the result is never longer
    // than the page.
    fuzz::check(text.size() <= html.size(), "the text is longer than the page");
    // The reference backtracks on unclosed blocks; small pages keep it quick.
    if (html.size() <= 512) {
        // Only pages of at most 512 characters are compared with the reference, and then the
        // output must match it exactly.
        const QString expected = byRegularExpressions(html);
        fuzz::check(text == expected, "differs from the regular expressions",
                    QStringLiteral("got:\n") + text + QStringLiteral("\nexpected:\n") + expected);
    }
    return 0;
}
