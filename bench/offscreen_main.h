#pragma once

#include "ui/style_res.h"

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

// Every benchmark named on the command line, once the program's application object exists.
inline int run_named_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The main of a benchmark program that builds widgets: an offscreen application of type App under
// the dark sheet, as the program runs on a vault without a stored light theme, then every
// benchmark named on the command line.
template <typename App = QApplication> int run_offscreen_benchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    StyleRes::apply(app, Theme::Dark);
    return run_named_benchmarks(argc, argv);
}
