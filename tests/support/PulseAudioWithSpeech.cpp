#include "support/PulseAudioWithSpeech.h"

#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace kiroa::test {

using namespace std::chrono_literals;

PulseAudioWithSpeech::PulseAudioWithSpeech() {
    QDir(dir.path()).mkpath(QStringLiteral("run"));
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    QFile(path(QStringLiteral("run")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!makeSpeech())
        return;

    QFile script(path(QStringLiteral("server.pa")));
    if (!script.open(QIODevice::WriteOnly))
        return;
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 "
                                "socket=%1\n"
                                "load-module module-pipe-source source_name=speech file=%2 "
                                "format=s16le rate=24000 channels=1\n"
                                "set-default-source speech\n")
                     .arg(socketPath(), fifoPath())
                     .toUtf8());
    script.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    // -n: no default script, only the modules above; the server never exits on its own.
    server = std::make_unique<ChildProcess>(
        QStringLiteral("pulseaudio"),
        QStringList{QStringLiteral("-n"), QStringLiteral("-F"), path(QStringLiteral("server.pa")),
                    QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
                    QStringLiteral("--log-level=error")},
        environment);

    QProcessEnvironment client = environment;
    client.insert(QStringLiteral("PULSE_SERVER"), address());
    serverReady = waitUntil(
        [&] {
            return server->isRunning() && QFileInfo::exists(fifoPath()) &&
                   runProgram(QStringLiteral("pactl"), {QStringLiteral("info")}, client, 5s) == 0;
        },
        15s);
}

PulseAudioWithSpeech::~PulseAudioWithSpeech() {
    stopSpeaking = true;
    if (speaker.joinable())
        speaker.join();
}

QString PulseAudioWithSpeech::serverErrors() {
    return server ? QString::fromLocal8Bit(server->errorOutput()) : QString();
}

void PulseAudioWithSpeech::startSpeaking() {
    speaker = std::thread([this] { speak(); });
}

bool PulseAudioWithSpeech::makeSpeech() {
    const QString wav = path(QStringLiteral("speech.wav"));
    const QString raw = path(QStringLiteral("speech.raw"));
    if (runProgram(QStringLiteral("espeak-ng"),
                   {QStringLiteral("-w"), wav,
                    QStringLiteral("Hello Kiroa, this is a test of the microphone. "
                                   "Can you hear me speaking right now?")}) != 0) {
        return false;
    }
    if (runProgram(QStringLiteral("sox"),
                   {wav, QStringLiteral("-r"), QStringLiteral("24000"), QStringLiteral("-c"),
                    QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                    QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-t"),
                    QStringLiteral("raw"), raw}) != 0) {
        return false;
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    speech = file.readAll();
    return speech.size() > speechBytesPerSecond;
}

// Writes the speech over and over at the pace of the wall clock, as a sound card captures it:
// every few milliseconds the samples that have come due and no more. The pipe holds no more than
// a sound card's buffer, and what it cannot take (nobody records) is lost, never sent later in a
// burst: a recording receives its samples in real time, from the moment it starts.
void PulseAudioWithSpeech::speak() {
    const int fd = ::open(fifoPath().toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return;
    // One page, the smallest a pipe can be: 85 ms of audio.
    ::fcntl(fd, F_SETPIPE_SZ, PIPE_BUF);
    const auto start = std::chrono::steady_clock::now();
    qint64 due = 0;
    while (!stopSpeaking) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const qint64 now = elapsed.count() * speechBytesPerSecond / 1000000 / 2 * 2;
        // Slices no larger than PIPE_BUF go into the pipe whole or not at all, so a sample is
        // never cut in two.
        for (qint64 offset = due; offset < now;) {
            const qint64 at = offset % speech.size();
            const qint64 chunk = std::min({now - offset, speech.size() - at, qint64(PIPE_BUF)});
            if (::write(fd, speech.constData() + at, size_t(chunk)) != chunk)
                break;
            offset += chunk;
        }
        due = now;
        std::this_thread::sleep_for(5ms);
    }
    ::close(fd);
}

}  // namespace kiroa::test
