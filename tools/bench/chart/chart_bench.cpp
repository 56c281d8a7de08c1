// SPDX-License-Identifier: MIT
// Layout and paint of the chart with thousands of slices, at the window's chart size.
//   tallyrix_chart_bench [--benchmark_filter=...]   (runs on the offscreen platform)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>

#include "platform/qt/chart/chart.h"
#include "stats/pie_slice.h"

namespace {

using tallyrix::platform::TChart;
using tallyrix::stats::sliceColour;

struct BenchSlice {
  double value;
  std::string label;
};

// Counts like a large folder's: a few common extensions and a long tail of rare ones.
std::vector<BenchSlice> folderLikeSlices(int count) {
  std::vector<BenchSlice> slices;
  for (int i = 0; i < count; ++i) {
    const int files = i % 97 == 0 ? 5000 : 1 + (i * 7919) % 9;
    slices.push_back({static_cast<double>(files),
                      "ext" + std::to_string(i) + " - " + std::to_string(files) + " шт. - 0.01 %"});
  }
  return slices;
}

void fill(TChart& chart, const std::vector<BenchSlice>& slices) {
  chart.series().clear();
  for (std::size_t i = 0; i < slices.size(); ++i) {
    chart.series().addSlice(slices[i].value, slices[i].label, sliceColour(i));
  }
}

QImage chartImage() {
  QImage image(592, 341, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// A folder refresh followed by the paint it causes: the series refilled, the marks measured,
// the layout worked out and everything drawn.
void refreshLayoutAndPaint(benchmark::State& state) {
  const std::vector<BenchSlice> slices = folderLikeSlices(static_cast<int>(state.range(0)));
  TChart chart;
  chart.resize(590, 339);
  QImage image = chartImage();
  for (auto _ : state) {
    fill(chart, slices);
    chart.render(&image);
  }
}

// The same with labels never seen before, as for a folder shown the first time: every
// mark's text is measured (refreshLayoutAndPaint above finds the widths it measured for the
// same labels before).
void refreshNewLabelsLayoutAndPaint(benchmark::State& state) {
  std::vector<BenchSlice> slices = folderLikeSlices(static_cast<int>(state.range(0)));
  TChart chart;
  chart.resize(590, 339);
  QImage image = chartImage();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (std::size_t i = 0; i < slices.size(); ++i) {
      slices[i].label = "ext" + std::to_string(i) + "r" + std::to_string(round) + " - " +
                        std::to_string(static_cast<int>(slices[i].value)) + " шт. - 0.01 %";
    }
    state.ResumeTiming();
    fill(chart, slices);
    chart.render(&image);
  }
}

// A new size: the layout worked out again from measured marks, and everything drawn.
void layoutAndPaint(benchmark::State& state) {
  TChart chart;
  fill(chart, folderLikeSlices(static_cast<int>(state.range(0))));
  QImage image = chartImage();
  int width = 590;
  for (auto _ : state) {
    width = width == 590 ? 591 : 590;
    chart.resize(width, 339);
    chart.render(&image);
  }
}

// A repaint with nothing changed: the layout is kept.
void paintOnly(benchmark::State& state) {
  TChart chart;
  chart.resize(590, 339);
  fill(chart, folderLikeSlices(static_cast<int>(state.range(0))));
  QImage image = chartImage();
  chart.render(&image);
  for (auto _ : state) chart.render(&image);
}

void layoutOnly(benchmark::State& state) {
  TChart chart;
  fill(chart, folderLikeSlices(static_cast<int>(state.range(0))));
  int width = 590;
  for (auto _ : state) {
    width = width == 590 ? 591 : 590;
    chart.resize(width, 339);
    benchmark::DoNotOptimize(&chart.layoutFor(1.0));
  }
}

BENCHMARK(refreshLayoutAndPaint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(refreshNewLabelsLayoutAndPaint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(layoutAndPaint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(layoutOnly)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(paintOnly)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
