#include "platform/AudioRecorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDeadlineTimer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <qcoro/qcorotimer.h>

namespace kiroa {
namespace {

constexpr qint64 wavHeaderSize = 44;

void appendLE32(QByteArray& bytes, quint32 value) {
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendLE16(QByteArray& bytes, quint16 value) {
    char buffer[2];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 2);
}

// The canonical 44-byte header of a PCM WAV file holding `dataBytes` bytes of samples.
QByteArray wavHeader(const QAudioFormat& format, qint64 dataBytes) {
    const auto bytesPerFrame = quint16(format.bytesPerFrame());
    QByteArray header;
    header.append("RIFF");
    appendLE32(header, quint32(wavHeaderSize - 8 + dataBytes));
    header.append("WAVEfmt ");
    appendLE32(header, 16);
    appendLE16(header, 1);  // integer PCM
    appendLE16(header, quint16(format.channelCount()));
    appendLE32(header, quint32(format.sampleRate()));
    appendLE32(header, quint32(format.sampleRate()) * bytesPerFrame);
    appendLE16(header, bytesPerFrame);
    appendLE16(header, quint16(format.bytesPerSample() * 8));
    header.append("data");
    appendLE32(header, quint32(dataBytes));
    return header;
}

// How much audio the device hands over at a time: little, so that speech reaches the file as it
// is spoken rather than in blocks of a second or two.
constexpr qint64 deviceBufferMicroseconds = 80'000;
// How long stopping waits for the samples the device has captured but not yet handed over: a
// device of fixed latency may hand them over in blocks of up to two seconds whatever it is asked;
// one that has stopped altogether is given up on.
constexpr std::chrono::milliseconds drainLimit{2500};
constexpr std::chrono::milliseconds drainPollInterval{10};

// Reads the samples from QAudioSource as they arrive and appends them to the file after a
// placeholder header; finishing writes the real sizes into it.
class WavFileRecorder final : public QObject, public AudioRecorder {
public:
    WavFileRecorder(std::unique_ptr<QFile> file, const QAudioDevice& device,
                    const QAudioFormat& format)
        : file(std::move(file)), format(format), source(device, format) {}

    bool record() override {
        source.setBufferSize(format.bytesForDuration(deviceBufferMicroseconds));
        samples = source.start();
        if (!samples || source.error() != QAudio::NoError)
            return false;
        connect(samples, &QIODevice::readyRead, this, &WavFileRecorder::pull);
        return true;
    }

    QCoro::Task<> finish() override {
        if (!samples || !file->isOpen())
            co_return;
        // Everything captured up to now belongs to the recording, and nothing later.
        const qint64 captured = format.bytesForDuration(source.processedUSecs());
        const QDeadlineTimer deadline(drainLimit);
        pull();
        while (dataBytes < captured && !deadline.hasExpired()) {
            co_await QCoro::sleepFor(drainPollInterval);
            pull();
        }
        source.stop();
        if (dataBytes > captured && file->resize(wavHeaderSize + captured))
            dataBytes = captured;
        if (file->seek(0))
            file->write(wavHeader(format, dataBytes));
        file->close();
    }

    double currentTime() const override { return double(source.processedUSecs()) / 1e6; }

private:
    void pull() {
        const qint64 written = file->write(samples->readAll());
        if (written > 0)
            dataBytes += written;
    }

    std::unique_ptr<QFile> file;
    QAudioFormat format;
    QAudioSource source;
    QIODevice* samples = nullptr;
    qint64 dataBytes = 0;
};

class QtAudioInput final : public AudioInput {
public:
    // Connecting to the audio server takes a moment; done ahead, the first press starts
    // recording at once.
    void warmUp() override { QMediaDevices::audioInputs(); }

    QCoro::Task<bool> requestPermission() override {
        co_return !QMediaDevices::audioInputs().isEmpty();
    }

    std::unique_ptr<AudioRecorder> createRecorder(const QString& path,
                                                  const AudioRecordingSettings& settings) override {
        // Qt records samples in the machine's byte order, which is little-endian here.
        if (settings.bitDepth != 16 || settings.isFloat ||
            settings.isBigEndian != (QSysInfo::ByteOrder == QSysInfo::BigEndian)) {
            return nullptr;
        }
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return nullptr;
        QAudioFormat format;
        format.setSampleRate(settings.sampleRate);
        format.setChannelCount(settings.channelCount);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return nullptr;

        // The user's voice: readable by the owner only from the first byte, and never written
        // through a file or link someone else put at the name. Unbuffered, so that the file
        // always holds what has been heard.
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return nullptr;
        if (file->write(wavHeader(format, 0)) != wavHeaderSize) {
            file->remove();
            return nullptr;
        }
        return std::make_unique<WavFileRecorder>(std::move(file), device, format);
    }
};

}  // namespace

std::unique_ptr<AudioInput> makeAudioInput() {
    return std::make_unique<QtAudioInput>();
}

}  // namespace kiroa
