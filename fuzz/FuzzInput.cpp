#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace kiroa::fuzz {

std::pair<QByteArray, QByteArray> splitInTwo(const QByteArray& input) {
    static const QByteArray separator = QByteArrayLiteral("\n====\n");
    const qsizetype at = input.indexOf(separator);
    if (at < 0)
        return {input, QByteArray()};
    return {input.left(at), input.mid(at + separator.size())};
}

void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n%s\n", what,
                 detail.left(2000).toUtf8().constData());
    std::abort();
}

}  // namespace kiroa::fuzz
