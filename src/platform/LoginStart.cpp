#include "platform/LoginStart.h"

#include "support/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kiroa {

namespace {

// The program as one argument of an Exec key: quoted when it holds anything but plain path
// characters, with the characters that are special inside quotes escaped, and every backslash
// then doubled once more because the key's value is itself an escaped string, in which line
// breaks are escapes too (a raw one would end the key and start another).
QString execArgument(const QString& program) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(program).hasMatch())
        return program;
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\n', QStringLiteral("\\n"));
    quoted.replace(u'\r', QStringLiteral("\\r"));
    // A literal percent sign is written doubled in Exec.
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

// The value of `key` in the "[Desktop Entry]" group of `text`, empty when absent.
QString desktopEntryValue(const QString& text, const QString& key) {
    bool inEntry = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            inEntry = trimmed == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = trimmed.indexOf(u'=');
        if (inEntry && equals > 0 && trimmed.first(equals).trimmed() == key)
            return trimmed.sliced(equals + 1).trimmed().toString();
    }
    return {};
}

QByteArray entryText(const QString& program) {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Kiroa\n"
               "Name[ja]=キロア\n"
               "Comment=Starts Kiroa at login\n"
               "Comment[ja]=ログイン時にキロアを起動します\n"
               "Exec=%1\n"
               "Icon=kiroa\n"
               "Terminal=false\n"
               "StartupNotify=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(program))
        .toUtf8();
}

}  // namespace

LoginStart::LoginStart(AppPaths paths, QString program)
    : paths(std::move(paths)), program(std::move(program)) {}

QString LoginStart::entryPath() const {
    return paths.home + QStringLiteral("/.config/autostart/kiroa.desktop");
}

bool LoginStart::enabled() const {
    QFile file(entryPath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // A desktop entry is a few hundred bytes; the head of anything larger decides.
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    return desktopEntryValue(text, QStringLiteral("Hidden")) != u"true" &&
           desktopEntryValue(text, QStringLiteral("X-GNOME-Autostart-enabled")) != u"false";
}

bool LoginStart::setEnabled(bool on) const {
    const QString path = entryPath();
    if (!on) {
        const QFileInfo info(path);
        return (!info.exists() && !info.isSymLink()) || QFile::remove(path);
    }
    return makePrivateDirectory(QFileInfo(path).path()) &&
           writeFileAtomically(path, entryText(program));
}

}  // namespace kiroa
