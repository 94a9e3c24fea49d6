/*
 * Builds the text a failed file tool shows the model: a fixed prefix chosen by the failure kind,
 * followed by the path exactly as the tool received it.
 */
#include "agent/ToolError.h"

namespace kiroa {

QString ToolError::description() const {
    switch (errorKind) {
        case Kind::outside:
            return QStringLiteral("ワークスペース外へのアクセスは禁止: ") + errorPath;
        case Kind::tooLarge:
            return QStringLiteral("サイズ上限超過: ") + errorPath;
        case Kind::notFound:
            return QStringLiteral("見つかりません: ") + errorPath;
        case Kind::isDirectory:
            return QStringLiteral("ディレクトリです: ") + errorPath;
        case Kind::notDirectory:
            return QStringLiteral("ディレクトリではありません: ") + errorPath;
        case Kind::readFailed:
            return QStringLiteral("読み込みに失敗しました: ") + errorPath;
        case Kind::writeFailed:
            return QStringLiteral("書き込みに失敗しました: ") + errorPath;
        case Kind::createFolderFailed:
            return QStringLiteral("フォルダを作成できませんでした: ") + errorPath;
    }
    // Reached only for a kind value outside the listed cases; the bare path is then returned with
    // no prefix.
    return errorPath;
}

}  // namespace kiroa
