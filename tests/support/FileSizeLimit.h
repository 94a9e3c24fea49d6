#pragma once

#include <csignal>
#include <cstddef>

#include <sys/resource.h>

namespace kiroa::test {

// While alive, writes that would make any file larger than `bytes` fail as on a full disk
// (EFBIG), also for root.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(std::size_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

}  // namespace kiroa::test
