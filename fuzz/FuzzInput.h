// What the fuzz targets share: turning the fuzzer's bytes into text or into a file, and
// stopping loudly when a check fails, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// The first byte chooses how the rest becomes text: odd is raw UTF-16 code units (lone
// surrogates and all), even is UTF-8 as a script file would bring it.
inline QString FuzzText(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return QString();
    }
    const auto *rest = reinterpret_cast<const char *>(data + 1);
    const auto n = static_cast<qsizetype>(size - 1);
    if ((data[0] & 1) != 0) {
        QString text(n / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < n / 2; ++i) {
            const auto lo = static_cast<unsigned char>(rest[2 * i]);
            const auto hi = static_cast<unsigned char>(rest[2 * i + 1]);
            text[i] = QChar(static_cast<char16_t>(lo | hi << 8));
        }
        return text;
    }
    return QString::fromUtf8(rest, n);
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// A folder of the run's own for the targets that read their input from files; under TMPDIR,
// which scripts/fuzz.sh points at memory where the machine has some.
inline QTemporaryDir &FuzzFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes bytes to name in that folder, replacing what the last input left; returns the path.
inline QString FuzzFile(const QString &name, const QByteArray &bytes)
{
    const QString path = FuzzFolder().filePath(name);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
    return path;
}

inline QString FuzzFile(const QString &name, const uint8_t *data, size_t size)
{
    return FuzzFile(
        name, QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
}
