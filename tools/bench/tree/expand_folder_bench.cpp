// SPDX-License-Identifier: MIT
// Times opening a folder of many subfolders in the folder tree: reading and sorting
// its subfolders alone, and the whole expansion in a shown tree, laid out and painted.
// Run on the offscreen platform: QT_QPA_PLATFORM=offscreen tallyrix-bench-tree
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/qt/tree/shell_tree_view.h"

namespace {

using namespace tallyrix::platform;

constexpr int subfolderCount = 100000;

// The parent folder and, in it, "big" with its subfolders; made once, removed at exit.
class BigFolder {
 public:
  BigFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/tallyrix-bench-tree-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    char* real = realpath(pattern.c_str(), nullptr);
    parent_ = real;
    free(real);
    big_ = parent_ + "/big";
    mkdir(big_.c_str(), 0755);
    for (int i = 0; i < subfolderCount; ++i) {
      mkdir((big_ + "/folder " + std::to_string(i * 7919 % subfolderCount)).c_str(), 0755);
    }
  }
  ~BigFolder() { std::filesystem::remove_all(parent_); }

  const std::string& parent() const { return parent_; }
  const std::string& big() const { return big_; }

 private:
  std::string parent_;
  std::string big_;
};

BigFolder& bigFolder() {
  static BigFolder folder;
  return folder;
}

void readAndSortSubfolders(benchmark::State& state) {
  const Collation collation = Collation::forUserLocale();
  ShellTreeModel model(collation);
  model.createComputer();
  ShellNode* big = findNodeForPath(*model.computer(), bigFolder().big(),
                                   [&](ShellNode& node) { model.readChildrenOf(node); });
  for (auto _ : state) {
    FolderChildren children = readChildren(*big, collation);
    benchmark::DoNotOptimize(children.children.data());
  }
  state.counters["subfolders"] = static_cast<double>(readChildren(*big, collation).children.size());
}
BENCHMARK(readAndSortSubfolders)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Lets the window's thread run until the children of `index`, read on a worker, are shown.
void childrenShown(TShellTreeView& tree, const QModelIndex& index) {
  while (tree.model()->index(0, 0, index).flags() == Qt::NoItemFlags) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

void expandInAShownTree(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<TShellTreeView>();
    tree->resize(337, 169);
    tree->createRoot();
    tree->show();
    tree->selectFolder(bigFolder().parent());
    tree->waitForChange(std::chrono::minutes(1));
    const QModelIndex parent = tree->currentIndex();
    tree->expand(parent);
    childrenShown(*tree, parent);
    const QModelIndex big = tree->model()->index(0, 0, parent);
    state.ResumeTiming();

    // Read on a worker, shown when they come; then the change event, once the folder is
    // watched and prepared.
    tree->expand(big);
    childrenShown(*tree, big);
    tree->setCurrentIndex(big);
    tree->waitForChange(std::chrono::minutes(1));
    tree->repaint();

    state.PauseTiming();
    if (tree->model()->rowCount(big) != subfolderCount) state.SkipWithError("subfolders missing");
    tree.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(expandInAShownTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  bigFolder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
