// SPDX-License-Identifier: MIT
#include "platform/qt/start/application_start.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tallyrix::platform {

namespace {

bool isSet(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0';
}

// What Qt accepts as the runtime folder: a real folder of the user's own, mode 0700. Qt
// makes one in the temporary folder where this is not given.
bool namesUsableRuntimeFolder(const char* path) {
  struct stat status;
  return path != nullptr && path[0] == '/' && lstat(path, &status) == 0 &&
         S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 0777) == 0700;
}

// Where the session bus is known, libdbus connects to it; where it is not, it starts one
// (dbus-launch), which outlives the program.
bool sessionBusKnown() {
  if (isSet("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return false;
  struct stat status;
  return stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// An environment variable changed for a while and put back as it was.
class TemporaryVariable {
 public:
  TemporaryVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~TemporaryVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  TemporaryVariable(const TemporaryVariable&) = delete;
  TemporaryVariable& operator=(const TemporaryVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The messages Qt gives while the application object is built: held back, so that a
// failure to open the display can be told in one line, and passed on once it is built.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  std::string file;
  int line;
  std::string function;
  QString text;
};

const char* programName = "";
QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage>* heldMessages = nullptr;

std::string reasonForNoDisplay(const QString& fatalText) {
  if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  // The platform plugin says what it could not reach (its category is "qt.qpa.xcb", ...);
  // the loader's own words come after it.
  for (const HeldMessage& message : *heldMessages) {
    if (message.category.starts_with("qt.qpa.") && message.category != "qt.qpa.plugin") {
      return message.text.trimmed().toStdString();
    }
  }
  return fatalText.section(u'\n', 0, 0).trimmed().toStdString();
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s: cannot open the display: %s\n", programName,
                 reasonForNoDisplay(text).c_str());
    std::fflush(stderr);
    _exit(1);  // not abort(): a missing display is no crash, and leaves no core behind
  }
  // Qt's words on the runtime folder it was kept from making.
  if (text.startsWith(QLatin1String("QStandardPaths: "))) return;
  heldMessages->push_back({type, context.category ? context.category : "",
                           context.file ? context.file : "", context.line,
                           context.function ? context.function : "", text});
}

void passOn(const HeldMessage& message) {
  const QMessageLogContext context(message.file.empty() ? nullptr : message.file.c_str(),
                                   message.line,
                                   message.function.empty() ? nullptr : message.function.c_str(),
                                   message.category.empty() ? nullptr : message.category.c_str());
  if (previousHandler != nullptr) {
    previousHandler(message.type, context, message.text);
  } else {
    qt_message_output(message.type, context, message.text);
  }
}

}  // namespace

std::unique_ptr<QApplication> startApplication(int& argc, char** argv, const char* program) {
  // libdbus knows no transport "disabled:": it connects nowhere and starts nothing.
  if (!sessionBusKnown()) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

  // Qt looks in the runtime folder while it starts (for a sandbox's marker file), and
  // without a usable one it makes one under the temporary folder, or at "/" where that
  // is not valid either. Pointed at /proc while it starts, it can make none.
  std::optional<TemporaryVariable> runtime;
  std::optional<TemporaryVariable> temporary;
  if (!namesUsableRuntimeFolder(getenv("XDG_RUNTIME_DIR"))) {
    runtime.emplace("XDG_RUNTIME_DIR", "/proc");
    temporary.emplace("TMPDIR", "/proc");
  }

  std::vector<HeldMessage> held;
  programName = program;
  heldMessages = &held;
  previousHandler = qInstallMessageHandler(holdMessage);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previousHandler);
  heldMessages = nullptr;
  for (const HeldMessage& message : held) passOn(message);
  return application;
}

}  // namespace tallyrix::platform
