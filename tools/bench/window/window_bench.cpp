// SPDX-License-Identifier: MIT
// tallyrix-bench-window: times the main window on the offscreen platform, on real folders:
// how long it takes from the key press that selects a big folder in the tree until the
// window is painted again, and what a burst of creates in the selected folder costs (how
// many refreshes, and how long after the last create the window shows the final count).
// Prints "key: value" lines.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/qt/errors/standard_error_box.h"
#include "platform/qt/tree/shell_tree_view.h"
#include "ui/Unit1.h"
#include "ui/start_up.h"

namespace {

using tallyrix::ui::TForm1;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* usage =
    "Usage: tallyrix-bench-window [options]\n"
    "  --big DIR           folder whose selection is timed: the Down key is pressed in the\n"
    "                      tree on the folder just above it\n"
    "  --runs N            timed selections (default 5), after\n"
    "  --warmup N          untimed ones (default 1)\n"
    "  --burst-parent DIR  where the burst's folder is made (and removed again)\n"
    "  --burst-files N     files created in the burst (default 10000)\n"
    "Opens the window on the current directory, as the program does. Either part may be\n"
    "left out by leaving out its folder.\n";

struct Options {
  std::string big;
  int runs = 5;
  int warmup = 1;
  std::string burstParent;
  int burstFiles = 10000;
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (name == "--big") {
      options.big = value;
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--warmup") {
      options.warmup = std::max(0, std::atoi(value.c_str()));
    } else if (name == "--burst-parent") {
      options.burstParent = value;
    } else if (name == "--burst-files") {
      options.burstFiles = std::max(1, std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  return true;
}

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// With a point whatever the locale, for the script that reads the figures.
std::string fixed4(double value) {
  char number[32];
  const auto result =
      std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 4);
  return std::string(number, result.ptr);
}

std::string joined(const std::vector<double>& values) {
  std::string text;
  for (const double value : values) text += (text.empty() ? "" : " ") + fixed4(value);
  return text;
}

void say(const std::string& key, const std::string& value) {
  std::printf("%s: %s\n", key.c_str(), value.c_str());
  std::fflush(stdout);
}

void say(const std::string& key, double value) { say(key, fixed4(value)); }

std::string strip(const TForm1& window) { return window.Labeldir->text().toStdString(); }

// The peak resident set of this process so far, in KB.
std::string peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      line.erase(0, 6);
      line.erase(0, line.find_first_not_of(" \t"));
      return line.substr(0, line.find(' '));
    }
  }
  return "?";
}

// Lets the window take in whatever is pending: delayed layouts, updates, timers due.
void settle(int milliseconds = 0) {
  QCoreApplication::processEvents();
  if (milliseconds > 0) QTest::qWait(milliseconds);
  QCoreApplication::processEvents();
}

// The change handler, timed: the window's own connection is replaced by one that runs the
// same handler between two looks at the clock.
struct HandlerRuns {
  int count = 0;
  Clock::time_point began{};
  Clock::time_point ended{};
};
HandlerRuns handlerRuns;

void timeTheChangeHandler(TForm1& window) {
  QObject::disconnect(window.ShellTreeView1, &tallyrix::platform::TShellTreeView::change, &window,
                      nullptr);
  QObject::connect(
      window.ShellTreeView1, &tallyrix::platform::TShellTreeView::change, &window, [&window] {
        handlerRuns.began = Clock::now();
        tallyrix::platform::runShowingErrors(&window, [&] { window.ShellTreeView1Change(); });
        handlerRuns.ended = Clock::now();
        ++handlerRuns.count;
      });
}

bool selectAndWait(TForm1& window, const std::string& folder) {
  if (!window.ShellTreeView1->selectFolder(folder) ||
      !window.ShellTreeView1->waitForChange(std::chrono::minutes(5))) {
    say("error", "cannot select " + folder);
    return false;
  }
  return true;
}

// A key pressed in the tree, as the user presses it; the change it brings is waited for.
bool pressAndWait(TForm1& window, Qt::Key key) {
  QTest::keyClick(window.ShellTreeView1, key);
  if (!window.ShellTreeView1->waitForChange(std::chrono::minutes(5))) {
    say("error", "no change after a key press in the tree");
    return false;
  }
  return true;
}

// From the key press that selects the big folder to the end of the window's paint: the
// folder prepared on the workers, the change handler's refresh on the window's thread,
// the layouts it leaves pending and one full paint of the window. Meanwhile a 10 ms timer
// tells how late the window's thread answers while the folder is prepared (the handler
// itself excepted).
bool timeSelections(TForm1& window, const Options& options) {
  // The tree opened down to the big folder, which has a row above it: its parent at least.
  if (!selectAndWait(window, options.big)) return false;
  window.ShellTreeView1->setFocus();
  std::vector<double> total;
  std::vector<double> handler;
  std::vector<double> preparation;
  std::vector<double> paint;
  std::vector<double> lateness;
  for (int run = 0; run < options.warmup + options.runs; ++run) {
    // The folder above in between: every timed selection reads the big folder afresh.
    if (!pressAndWait(window, Qt::Key_Up)) return false;
    window.repaint();
    settle(50);

    const int before = handlerRuns.count;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(10);
    Clock::time_point lastTick = Clock::now();
    Clock::duration worst{};
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const Clock::time_point now = Clock::now();
      if (handlerRuns.count == before) worst = std::max(worst, now - lastTick - 10ms);
      lastTick = now;
    });
    ticks.start();
    const Clock::time_point start = Clock::now();
    QTest::keyClick(window.ShellTreeView1, Qt::Key_Down);
    while (handlerRuns.count == before)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticks.stop();
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
    const Clock::time_point painted = Clock::now();

    if (run < options.warmup) continue;
    total.push_back(secondsBetween(start, painted));
    handler.push_back(secondsBetween(handlerRuns.began, handlerRuns.ended));
    preparation.push_back(secondsBetween(start, handlerRuns.began));
    paint.push_back(secondsBetween(handlerRuns.ended, painted));
    lateness.push_back(std::chrono::duration<double>(worst).count());
  }
  say("selection.strip", strip(window));
  say("selection.runs_s", joined(total));
  say("selection.median_s", median(total));
  say("selection.preparation_median_s", median(preparation));
  say("selection.refresh_median_s", median(handler));
  say("selection.paint_median_s", median(paint));
  say("selection.worst_timer_lateness_s", *std::max_element(lateness.begin(), lateness.end()));
  say("selection.peak_rss_kb", peakResidentKb());
  return true;
}

// Creates `count` empty files in `folder` as fast as it can, from a thread of its own, so
// that the window's thread goes on taking in the changes meanwhile.
class CreateBurst {
 public:
  CreateBurst(std::string folder, int count)
      : thread_([this, folder = std::move(folder), count] { run(folder, count); }) {}
  ~CreateBurst() { thread_.join(); }

  bool done() const { return done_.load(); }
  bool failed() const { return failed_.load(); }
  Clock::time_point first() const { return Clock::time_point(Clock::duration(first_.load())); }
  Clock::time_point last() const { return Clock::time_point(Clock::duration(last_.load())); }

 private:
  void run(const std::string& folder, int count) {
    static constexpr const char* extensions[] = {"txt", "jpg", "log", "JPG", "pdf", "o", "tar.gz"};
    first_ = Clock::now().time_since_epoch().count();
    for (int i = 0; i < count; ++i) {
      const std::string path = folder + "/burst " + std::to_string(i) + "." +
                               extensions[static_cast<std::size_t>(i) % std::size(extensions)];
      const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) {
        failed_ = true;
        break;
      }
      close(fd);
    }
    last_ = Clock::now().time_since_epoch().count();
    done_ = true;
  }

  std::atomic<bool> done_{false};
  std::atomic<bool> failed_{false};
  std::atomic<Clock::rep> first_{0};
  std::atomic<Clock::rep> last_{0};
  std::thread thread_;
};

// The burst's empty folder, made before the window opens: the tree reads a folder's
// subfolders once, when it first needs them.
class BurstFolder {
 public:
  explicit BurstFolder(const std::string& parent) {
    std::string pattern = parent + "/tallyrix-burst-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BurstFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool timeBurst(TForm1& window, const Options& options, const std::string& folder) {
  if (!selectAndWait(window, folder)) return false;
  window.repaint();
  settle(300);

  const std::string finalCount = "всего файлов: " + std::to_string(options.burstFiles) + ";";
  std::vector<Clock::time_point> refreshes;
  Clock::time_point shown{};
  bool finalSeen = false;
  // Connected after the window's own handler: it runs once the refresh is done.
  const QMetaObject::Connection counting = QObject::connect(
      window.ShellTreeView1, &tallyrix::platform::TShellTreeView::change, &window, [&] {
        refreshes.push_back(Clock::now());
        if (!finalSeen && strip(window).find(finalCount) != std::string::npos) {
          window.repaint();
          shown = Clock::now();
          finalSeen = true;
        }
      });

  constexpr auto quietAfterFinal = std::chrono::milliseconds(3000);  // past the longest pacing
  constexpr auto giveUp = std::chrono::seconds(60);
  bool failed = false;
  Clock::time_point first{};
  Clock::time_point last{};
  {
    CreateBurst burst(folder, options.burstFiles);
    const Clock::time_point started = Clock::now();
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const Clock::time_point now = Clock::now();
      if (burst.done() && finalSeen && now - std::max(shown, burst.last()) > quietAfterFinal) break;
      if (now - started > giveUp) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    failed = burst.failed();
    first = burst.first();
    last = burst.last();
  }
  QObject::disconnect(counting);

  say("burst.files", std::to_string(options.burstFiles));
  say("burst.watch", window.ShellTreeView1->watchMode() == tallyrix::platform::WatchMode::Inotify
                         ? "inotify"
                         : "other");
  say("burst.creating_s", secondsBetween(first, last));
  say("burst.refreshes", std::to_string(refreshes.size()));
  std::vector<double> after;
  for (const Clock::time_point at : refreshes) after.push_back(secondsBetween(first, at));
  say("burst.refreshes_after_first_create_s", joined(after));
  say("burst.strip", strip(window));
  if (failed) say("error", "a create failed in " + folder);
  if (finalSeen) {
    say("burst.final_after_last_create_s", secondsBetween(last, shown));
  } else {
    say("burst.final_after_last_create_s", "never");
  }
  // Away from the folder before it goes, so that its removal raises no refresh.
  selectAndWait(window, options.burstParent);
  settle();
  return !failed && finalSeen;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fputs(usage, stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QApplication> application = tallyrix::ui::startApplication(argc, argv);

  std::unique_ptr<BurstFolder> burstFolder;
  if (!options.burstParent.empty()) {
    burstFolder = std::make_unique<BurstFolder>(options.burstParent);
    if (burstFolder->path().empty()) {
      say("error", "cannot make a folder under " + options.burstParent);
      return 1;
    }
  }

  QElapsedTimer opening;
  opening.start();
  TForm1& window = tallyrix::ui::openMainWindow();
  if (!QTest::qWaitForWindowExposed(&window)) {
    say("error", "the window was never shown");
    tallyrix::ui::closeMainWindow();
    return 1;
  }
  settle();
  say("window.open_s", static_cast<double>(opening.nsecsElapsed()) / 1e9);
  timeTheChangeHandler(window);

  bool ok = true;
  if (!options.big.empty()) ok = timeSelections(window, options) && ok;
  if (burstFolder) ok = timeBurst(window, options, burstFolder->path()) && ok;
  tallyrix::ui::closeMainWindow();
  return ok ? 0 : 1;
}
