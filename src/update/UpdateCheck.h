#pragma once

#include "llm/HttpReplyReader.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kiroa {

// A newer version the gateway's service offers, with the page to download it from.
struct UpdateInfo {
    // As the service wrote it.
    QString version;
    QUrl url;
};

// Whether `candidate` is a later version than `current`: both split at ".", empty parts dropped,
// each part a signed decimal 64-bit integer (anything else counts as 0), compared position by
// position with missing positions as 0. "1.2" and "1.2.0" are the same version.
bool isNewer(const QString& candidate, const QString& current);

// What the gateway's answer `reply` to the version query at `versionAddress` offers, under the
// rules of checkForUpdate below.
std::optional<UpdateInfo> readUpdateOffer(const HttpReply& reply, const QUrl& versionAddress,
                                          const QString& runningVersion);

// Asks the gateway's host for "/version.php" (scheme, host and port of `gatewayBaseURL`, no query)
// and returns what it offers when that is newer than `runningVersion` and downloads from the
// gateway's own host over HTTP(S). Every problem (no base URL, no running version, a network
// failure, `timeout`, a status other than 200, a body that is not the expected JSON object, another
// host, an equal or older version) gives nothing; no credential is sent.
QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(
    QString gatewayBaseURL, QString runningVersion,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace kiroa
