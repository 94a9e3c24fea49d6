#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace kiroa::test {

// A helper program a test runs beside itself (an X server, an audio server). It is killed when
// the object goes away, and by the kernel if the test process dies first, so a failing or
// crashing test leaves nothing running.
class ChildProcess final {
public:
    ChildProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isRunning() const { return process.state() == QProcess::Running; }
    QProcess& get() { return process; }
    // Everything the program wrote to standard error so far (for failure messages).
    QByteArray errorOutput();

private:
    QProcess process;
};

// Runs a program to its end; returns its exit code, or -1 when it could not run or took longer
// than `limit` (it is killed then).
int runProgram(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// An Xvfb server on a display number it picks itself among the free ones, with one screen of
// `size` ("1024x768x24").
class XvfbServer final {
public:
    explicit XvfbServer(const QString& size = QStringLiteral("1024x768x24"));
    // ":<number>", empty when the server did not start.
    const QString& display() const { return displayName; }
    // The system environment with DISPLAY pointing at this server.
    QProcessEnvironment environment() const;

private:
    ChildProcess server;
    QString displayName;
};

}  // namespace kiroa::test
