#pragma once

#include <QString>
#include <QUrl>

#include <memory>

namespace kiroa {

// Hands files and addresses to the desktop.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;

    // Opens a web address in the browser, or a local file or folder with its default
    // application.
    virtual void open(const QUrl& url) = 0;
    // Shows the file selected in the file manager.
    virtual void reveal(const QString& path) = 0;
};

// The desktop's default applications and file manager.
std::unique_ptr<FileRevealer> createFileRevealer();

}  // namespace kiroa
