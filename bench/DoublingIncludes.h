// A hostile tree of includes for the load and check benchmarks: levels files, each
// including the next one twice, the last one empty, so that the whole expands to no line at
// all while following every directive would take 2^levels steps.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TDoublingIncludes
{
public:
    explicit TDoublingIncludes(int levels)
    {
        for (int i = 1; i <= levels; ++i) {
            QFile file(FDir.filePath(QStringLiteral("l%1.qiv").arg(i)));
            if (file.open(QIODevice::WriteOnly) && i < levels) {
                file.write(
                    QStringLiteral("@include l%1.qiv\n@include l%1.qiv\n").arg(i + 1).toUtf8());
            }
        }
    }

    QString Script() const { return FDir.filePath(QStringLiteral("l1.qiv")); }

private:
    QTemporaryDir FDir;
};
