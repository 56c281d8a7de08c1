// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ui/program_version.h"

namespace tallyrix::ui {

namespace {

constexpr char helpText[] =
    "Usage: tallyrix [OPTION ...] [--] [FOLDER]\n"
    "Shows how the files of a folder divide by extension: the folder tree, the file list,\n"
    "a summary line and a 3D pie with one slice per extension.\n"
    "\n"
    "  FOLDER         start as if started in FOLDER (by default the current directory)\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Long options may be abbreviated (--vers). Qt's own options, such as -platform and\n"
    "-style, are taken too. See tallyrix(1).\n";

// Qt's options, as QApplication and the xcb platform take them out of the command line,
// with one dash or two: those that take the next argument as their value, those that
// take none, and those whose value may follow "=".
constexpr std::string_view qtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "icon",          "name",   "title",
    "visual"};
constexpr std::string_view qtFlags[] = {"reverse", "widgetcount", "testability", "nograb",
                                        "dograb"};
constexpr std::string_view qtOptionsWithEquals[] = {"qmljsdebugger", "style", "stylesheet"};

template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
  for (const std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

enum class Action { start, help, version, usageError };

struct Parsed {
  Action action = Action::start;
  std::vector<std::string> folders;  // as the bytes given: a name need not be UTF-8
  std::string error;
};

// How many arguments the Qt option `argument` takes up with its value (1 or 2); 0 where
// it is not one.
int qtOptionLength(std::string_view argument) {
  std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
  if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
    return among(name.substr(0, equals), qtOptionsWithEquals) ? 1 : 0;
  }
  if (among(name, qtFlags)) return 1;
  return among(name, qtOptionsWithValue) ? 2 : 0;
}

Parsed parse(int argc, char** argv) {
  Parsed parsed;
  const auto refuse = [&](std::string error) {
    parsed.action = Action::usageError;
    parsed.error = std::move(error);
    return parsed;
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.folders.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (const int length = qtOptionLength(argument); length > 0) {
      if (i + length > argc) return refuse("option " + std::string(argument) + " needs a value");
      i += length - 1;
    } else if (argument.starts_with("--")) {
      // Ours by any beginning of the name: --help and --version share none.
      const std::string_view name = argument.substr(2, argument.find('=') - 2);
      const bool help = std::string_view("help").starts_with(name);
      const bool version = std::string_view("version").starts_with(name);
      if (!help && !version) {
        return refuse("unknown option " + std::string(argument) +
                      " (use -- before a FOLDER that begins with -)");
      }
      if (argument.find('=') != std::string_view::npos) {
        return refuse(std::string("option --") + (help ? "help" : "version") + " takes no value");
      }
      parsed.action = help ? Action::help : Action::version;
      return parsed;
    } else {
      // Short options, bundled or not: each of ours ends the reading, so the first
      // letter decides, as it would for getopt.
      const char letter = argument[1];
      if (letter == 'h') {
        parsed.action = Action::help;
        return parsed;
      }
      if (letter == 'V' || letter == 'v') {
        parsed.action = Action::version;
        return parsed;
      }
      return refuse("unknown option -" + std::string(1, letter));
    }
  }
  return parsed;
}

// Writes `text` to standard output and flushes it; 1 where that fails, said on standard
// error, else 0.
int answer(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int reason = errno;
  std::fprintf(stderr, "tallyrix: cannot write the output: %s\n", std::strerror(reason));
  return 1;
}

}  // namespace

CommandLineOutcome readCommandLine(int argc, char** argv) {
  const Parsed parsed = parse(argc, argv);
  switch (parsed.action) {
    case Action::help:
      return {answer(helpText)};
    case Action::version:
      return {answer("tallyrix " TALLYRIX_VERSION "\n")};
    case Action::usageError:
      std::fprintf(stderr, "tallyrix: %s\nTry 'tallyrix --help'.\n", parsed.error.c_str());
      return {2};
    case Action::start:
      break;
  }
  if (parsed.folders.size() > 1) {
    std::fputs("tallyrix: only one FOLDER can be given\nTry 'tallyrix --help'.\n", stderr);
    return {2};
  }
  CommandLineOutcome outcome;
  if (parsed.folders.size() == 1) outcome.folder = parsed.folders[0];
  return outcome;
}

}  // namespace tallyrix::ui
