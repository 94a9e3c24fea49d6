/*
 * Starts helper programs for tests through QProcess, each set up so the kernel kills it if the
 * test process dies. ChildProcess keeps one program running for its own lifetime and stops it on
 * destruction. runProgram runs one program to its end under a time limit. XvfbServer builds on
 * ChildProcess to start Xvfb and read back the display number Xvfb chose.
 */
#include "support/ChildProcess.h"

#include <QDeadlineTimer>

#include <sys/prctl.h>
#include <csignal>

namespace kiroa::test {
namespace {

void dieWithParent(QProcess& process) {
    // Runs in the child between fork and exec. PR_SET_PDEATHSIG makes the kernel send the child
    // SIGKILL when its parent goes away.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

}  // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment) {
    dieWithParent(process);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // The result is ignored here. A program that failed to start simply reports as not running.
    process.waitForStarted(10000);
}

ChildProcess::~ChildProcess() {
    if (process.state() == QProcess::NotRunning)
        return;
    // terminate sends SIGTERM first. If the program has not exited within three seconds, kill
    // follows.
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QByteArray ChildProcess::errorOutput() {
    return process.readAllStandardError();
}

int runProgram(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, std::chrono::milliseconds limit) {
    QProcess process;
    dieWithParent(process);
    process.setProcessEnvironment(environment);
    // The program's standard error passes through to the test's own. Its standard output is
    // captured and never read.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // A program that never started also fails this wait, so it is counted as -1 as well.
    if (!process.waitForFinished(int(limit.count()))) {
        process.kill();
        process.waitForFinished(3000);
        return -1;
    }
    // A crash gives -1, not whatever exit code QProcess reports.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// -displayfd 1 makes Xvfb choose a free display and write its number to standard output. -noreset
// stops the server from resetting when its last client disconnects.
XvfbServer::XvfbServer(const QString& size)
    : server(QStringLiteral("Xvfb"),
             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
              QStringLiteral("0"), size, QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
              QStringLiteral("tcp")}) {
    // Xvfb writes the display number it took once it accepts connections.
    QProcess& process = server.get();
    const QDeadlineTimer deadline(10000);
    QByteArray output;
    // Reads until a complete line arrives, the server exits, or ten seconds pass in total,
    // whichever comes first.
    while (!output.contains('\n') && process.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        process.waitForReadyRead(int(deadline.remainingTime()));
        output += process.readAllStandardOutput();
    }
    // Without a complete line, displayName stays empty.
    if (output.contains('\n'))
        displayName = u':' + QString::fromLatin1(output.trimmed());
}

QProcessEnvironment XvfbServer::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    return environment;
}

}  // namespace kiroa::test
