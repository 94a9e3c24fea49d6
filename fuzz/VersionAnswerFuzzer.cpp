// The body of a "/version.php" answer, and the version rule on its two halves.
#include "FuzzInput.h"

#include "update/UpdateCheck.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QUrl gateway(QStringLiteral("http://127.0.0.1:8080/version.php"));
    // A 200 reply whose body is the input, judged against a current version of "1.2".
    const auto offer = readUpdateOffer(HttpReply{200, input}, gateway, QStringLiteral("1.2"));
    if (offer) {
        // An offer may only point at the gateway's own host, whatever URL the body names.
        fuzz::check(offer->url.host() == gateway.host(), "an offer from another host",
                    offer->url.toString());
        // The version has to come from the answer, so its UTF-8 can never be longer than the
        // input.
        fuzz::check(offer->version.toUtf8().size() <= input.size(), "a version not in the answer");
    }
    const auto [candidate, current] = fuzz::splitInTwo(input);
    const QString a = QString::fromUtf8(candidate);
    const QString b = QString::fromUtf8(current);
    // isNewer must be a strict order: never true both ways, and never true for a version against
    // itself.
    fuzz::check(!(isNewer(a, b) && isNewer(b, a)), "each version newer than the other",
                a + u'|' + b);
    fuzz::check(!isNewer(a, a), "a version newer than itself", a);
    return 0;
}
