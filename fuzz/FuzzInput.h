#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

// Shared by the libFuzzer targets: turning the raw input into the values a reader takes, and
// failing loudly when a reader breaks one of its promises.
namespace kiroa::fuzz {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input cut at the first "\n====\n": the part before and the part after (empty when the
// separator is missing). Lets one input carry two files.
std::pair<QByteArray, QByteArray> splitInTwo(const QByteArray& input);

// The content of the one "<path>.unreadable-…" file kept beside `path`; null when there is none
// (or more than one).
QByteArray keptBeside(const QString& path);

// Reports a broken promise with the values involved and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const char* what, const QString& detail = {});

inline void check(bool condition, const char* what, const QString& detail = {}) {
    if (!condition)
        fail(what, detail);
}

// Whatever `decode` makes of `bytes` must read back the same after `encode` wrote it.
template <typename Decode, typename Encode>
void checkSurvivesWriting(const QByteArray& bytes, Decode decode, Encode encode, const char* what) {
    if (const auto decoded = decode(bytes)) {
        const auto again = decode(encode(*decoded));
        check(again && *again == *decoded, what);
    }
}

}  // namespace kiroa::fuzz
