// Hostile saves: how long a save whose script text unpacks to 256 MB takes to be refused and
// what it costs in memory, loaded and as the twelve slots of the save page; each reports the
// rise of the peak resident memory ("peak_mb") over all its runs.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "ProcessStatus.h"
#include "QivErrors.h"
#include "QtBenchmarkMain.h"
#include "SaveFile.h"
#include "player/SaveFixtures.h"

namespace {

constexpr qint64 BombBytes = qint64(256) << 20;

// A save of a small story whose script text is 256 MB of one letter, with stated in front of
// it as its size (the honest 256 MB, or less).
QByteArray Bomb(quint32 stated)
{
    static const QByteArray packed = CompressedFill(BombBytes, 'a', 0);
    TSaveData data;
    data.Info.Story = QStringLiteral("script:/stories/a.qiv");
    data.ScriptLines = QStringList { QStringLiteral("#start"), QStringLiteral("@wait 100") };
    QByteArray text = packed;
    qToBigEndian<quint32>(stated, text.data());
    return WithField(TSaveFile::Bytes(data), TPackedField::ScriptText, text);
}

// Resets the peak resident memory to what the process holds now; its rise is then the work's.
qint64 ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
    return StatusKb("VmRSS:");
}

void BM_RefuseTextBomb(benchmark::State &state)
{
    const QByteArray bytes = Bomb(quint32(state.range(0)) << 20);
    const qint64 before = ResetPeak();
    for (auto _ : state) {
        try {
            TSaveFile::Read(bytes);
            state.SkipWithError("the bomb was read");
        } catch (const EQivError &) { }
    }
    state.counters["file_kb"] = double(bytes.size()) / 1024;
    state.counters["peak_mb"] = double(StatusKb("VmHWM:") - before) / 1024;
}

void BM_SavePageOfBombs(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes = Bomb(quint32(BombBytes));
    QStringList paths;
    for (int i = 1; i <= 12; ++i) {
        paths.append(dir.filePath(QStringLiteral("slot-%1.qsave").arg(i, 2, 10, QLatin1Char('0'))));
        QFile file(paths.last());
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    const qint64 before = ResetPeak();
    for (auto _ : state) {
        for (const QString &path : std::as_const(paths)) {
            benchmark::DoNotOptimize(TSaveFile::ReadInfo(path));
        }
    }
    state.counters["peak_mb"] = double(StatusKb("VmHWM:") - before) / 1024;
}

// The stated size: honest (256 MB, refused before unpacking), and lies at and under the
// limit of 64 MB (unpacked until the stated size is passed).
BENCHMARK(BM_RefuseTextBomb)->Arg(256)->Arg(64)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePageOfBombs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunQtBenchmarks<QGuiApplication>(argc, argv);
}
