// The ISO-8601 dates of every state file.
#include "FuzzInput.h"

#include "support/IsoDate.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::optional<QDateTime> date = parseIsoDate(text);
    // Rejected text is fine; only the dates it accepts must be valid and survive a round trip.
    if (!date)
        return 0;
    fuzz::check(date->isValid(), "an invalid date was accepted", text);
    const QString written = formatIsoDate(*date);
    // Comparing optionals also catches written text that no longer parses, since nullopt never
    // equals an engaged date.
    fuzz::check(parseIsoDate(written) == date, "a date does not survive being written",
                text + QStringLiteral(" -> ") + written);
    return 0;
}
