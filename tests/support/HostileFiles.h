#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiroa::test {

// Creates a FIFO at `path`: opening it for reading blocks until someone opens it for writing.
inline void makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot create a FIFO");
}

// Runs `work` on a thread of its own and says whether it finished within `limit`. When it did
// not, a writer opens and closes `fifo`, so a reader blocked on it wakes up and the thread can be
// joined; the test fails then instead of hanging.
template <typename Work>
bool finishesWithin(Work work, const QString& fifo,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::future<void> done = std::async(std::launch::async, std::move(work));
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return true;
    }
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    done.wait();
    return false;
}

// A tmpfs of `bytes` mounted at `folder` (as root only); unmounted when the object goes away.
// mounted() is false where the machine refuses the mount.
class SmallFilesystem final {
public:
    SmallFilesystem(const QString& folder, qint64 bytes) : path(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        isMounted =
            ::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.data()) == 0;
    }
    ~SmallFilesystem() {
        if (isMounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return isMounted; }

    // Fills what space is left with one file named `name`.
    void fill(const QString& name) const {
        QFile filler(QFile::decodeName(path) + u'/' + name);
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw std::runtime_error("cannot create the filler file");
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

private:
    QByteArray path;
    bool isMounted = false;
};

}  // namespace kiroa::test
