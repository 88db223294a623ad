// The process's memory as the kernel counts it: /proc/self/statm for the resident size, and
// sysconf, the cgroup files and getrlimit for what the process may use.
#include "ProcessMemory.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

namespace {

// A small file of the kernel's read whole; empty when it cannot be read.
std::string ReadKernelFile(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// A limit file's number; 0 for "max", for a number too large to be a real limit (cgroup v1
// writes one close to 2^63 when there is none), or when it cannot be read.
int64_t ReadLimit(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    bool ok = false;
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok && value > 0 && value < (int64_t(1) << 60) ? value : 0;
}

// The lowest limit on the way from the process's cgroup up to the hierarchy's root, in
// either cgroup version; 0 when none is set.
int64_t CgroupLimit()
{
    QFile self(QStringLiteral("/proc/self/cgroup"));
    if (!self.open(QIODevice::ReadOnly)) {
        return 0;
    }
    int64_t least = 0;
    const auto take = [&least](int64_t limit) {
        if (limit > 0 && (least == 0 || limit < least)) {
            least = limit;
        }
    };
    // "0::/path" (version 2) or "4:memory:/path" (version 1).
    for (const QByteArray &line : self.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 3) {
            continue;
        }
        QString root;
        QString file;
        if (parts.at(0) == "0" && parts.at(1).isEmpty()) {
            root = QStringLiteral("/sys/fs/cgroup");
            file = QStringLiteral("memory.max");
        } else if (parts.at(1).split(',').contains("memory")) {
            root = QStringLiteral("/sys/fs/cgroup/memory");
            file = QStringLiteral("memory.limit_in_bytes");
        } else {
            continue;
        }
        // Inside a container the path may name the host's hierarchy: the root still holds
        // the container's limit.
        QString path = QDir::cleanPath(root + QString::fromUtf8(parts.at(2)));
        for (;;) {
            take(ReadLimit(path + QLatin1Char('/') + file));
            if (path.size() <= root.size()) {
                break;
            }
            path = path.section(QLatin1Char('/'), 0, -2);
        }
    }
    return least;
}

} // namespace

int64_t ResidentBytes()
{
    // "size resident shared ...", in pages.
    const std::string statm = ReadKernelFile("/proc/self/statm");
    const size_t blank = statm.find(' ');
    if (blank == std::string::npos) {
        return 0;
    }
    const int64_t pages = std::strtoll(statm.c_str() + blank + 1, nullptr, 10);
    return pages * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
}

int64_t MemoryGiven()
{
    int64_t least = 0;
    const auto take = [&least](int64_t limit) {
        if (limit > 0 && (least == 0 || limit < least)) {
            least = limit;
        }
    };
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        take(static_cast<int64_t>(pages) * pageSize);
    }
    take(CgroupLimit());
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        take(static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 60)));
    }
    return least;
}

int64_t DefaultExploreMemoryMB()
{
    const int64_t given = MemoryGiven();
    if (given <= 0) {
        // Nothing could be read: a limit that a desktop of today does not miss.
        return 4096;
    }
    return std::max<int64_t>(64, given / 2 / (1 << 20));
}
