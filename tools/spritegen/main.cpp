// Renders the sprites of every character with their catalogues, and optionally contact sheets
// for reviewing the art:
//   kiroa-spritegen --out <bundle folder> [--contact-sheets <folder>] [--icons <hicolor folder>]
#include "Bundle.h"
#include "Icons.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    // A headless tool: it only paints into images.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed after the platform variable is set, so it starts on the offscreen platform;
    // parser.process below needs it and handles --help itself.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the sprites of every character."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Bundle folder to write (it receives sprites/ "
                                                "and expressions.json)."),
                                 QStringLiteral("folder"));
    const QCommandLineOption sheets(QStringLiteral("contact-sheets"),
                                    QStringLiteral("Also write one contact sheet per character."),
                                    QStringLiteral("folder"));
    const QCommandLineOption icons(QStringLiteral("icons"),
                                   QStringLiteral("Also write the application icon at every size "
                                                  "of the hicolor theme there."),
                                   QStringLiteral("folder"));
    parser.addOption(out);
    parser.addOption(sheets);
    parser.addOption(icons);
    parser.process(app);
    QTextStream err(stderr);
    // A missing --out exits with 2, kept apart from the 1 that signals rendering problems.
    if (!parser.isSet(out)) {
        err << "kiroa-spritegen: --out is required\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    // Failures come back as messages instead of stopping the run, so every problem is collected
    // and reported. When --contact-sheets is absent, an empty value is passed.
    QStringList problems = kiroa::spritegen::writeBundle(parser.value(out), parser.value(sheets));
    // Icons are written only when asked for, and their problems join the same list.
    if (parser.isSet(icons))
        problems += kiroa::spritegen::writeIcons(parser.value(icons));
    for (const QString& problem : problems)
        err << "kiroa-spritegen: " << problem << '\n';
    // The timing line is printed even when problems were reported.
    QTextStream(stdout) << "kiroa-spritegen: done in " << timer.elapsed() << " ms\n";
    // Any reported problem makes the exit status 1.
    return problems.isEmpty() ? 0 : 1;
}
