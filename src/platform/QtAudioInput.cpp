#include "platform/AudioRecorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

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

// QAudioSource pushes the samples straight into the file after a placeholder header; stopping
// writes the real sizes into it.
class WavFileRecorder final : public AudioRecorder {
public:
    WavFileRecorder(std::unique_ptr<QFile> file, const QAudioDevice& device,
                    const QAudioFormat& format)
        : file(std::move(file)), format(format), source(device, format) {}
    ~WavFileRecorder() override { stop(); }

    bool record() override {
        source.start(file.get());
        return source.error() == QAudio::NoError;
    }

    void stop() override {
        if (!file->isOpen())
            return;
        source.stop();
        const qint64 dataBytes = file->pos() - wavHeaderSize;
        if (file->seek(0))
            file->write(wavHeader(format, dataBytes));
        file->close();
    }

    double currentTime() const override {
        if (!file->isOpen())
            return 0.0;
        return double(format.durationForBytes(qint32(file->pos() - wavHeaderSize))) / 1e6;
    }

private:
    std::unique_ptr<QFile> file;
    QAudioFormat format;
    QAudioSource source;
};

class QtAudioInput final : public AudioInput {
public:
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
        // through a file or link someone else put at the name.
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly,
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
