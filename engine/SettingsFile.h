// The settings file beside the program: lines Key=Value, only ever read. A key matches the
// text before the first "=" without regard to case and without trimming; the first
// matching line wins.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class TSettingsFile
{
public:
    // A file that is missing or cannot be read gives no lines, so every key has its default;
    // so does one that is not a regular file or is larger than MaxBytes, with a FOnLog line.
    void Load(const QString &path);

    static constexpr qint64 MaxBytes = 1024 * 1024;

    void SetLines(const QStringList &lines) { FLines = lines; }

    // A number (any non-zero one is true) or "true"/"false" in any case; another value is
    // logged and the default used.
    bool ReadBoolOption(const QString &key, bool defaultValue) const;

    // Whether a line gives the key, whatever its value.
    bool HasKey(const QString &key) const;

    // Receives the "Invalid boolean option" lines and why a file was not read.
    std::function<void(const QString &)> FOnLog;

private:
    QStringList FLines;
};
