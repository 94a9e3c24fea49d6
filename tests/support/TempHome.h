#pragma once

#include "support/AppPaths.h"

#include <QTemporaryDir>

namespace kiroa::test {

// A fresh, empty home folder that disappears with the object.
class TempHome final {
public:
    TempHome();
    const AppPaths& paths() const { return appPaths; }
    QString path(const QString& relative = {}) const;
    // Writes a file below the home folder, creating its folders.
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir dir;
    AppPaths appPaths;
};

}  // namespace kiroa::test
