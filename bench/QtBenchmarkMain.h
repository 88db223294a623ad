// The main of a benchmark program that draws: a headless Qt application of type App,
// the story fonts' substitutions, then every registered benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>

#include "FontUtils.h"

template <typename App> int RunQtBenchmarks(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    InstallFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
