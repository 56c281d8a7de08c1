// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/current_directory.h"
#include "ui/program_version.h"

namespace tallyrix::ui {

namespace {

// The arguments QCommandLineParser takes as positional, as the bytes given: a name need
// not be UTF-8, and a QString would not give it back. The program's options take no
// value, so every argument after "--", and every one that is not an option, is one.
std::vector<std::string> positionalBytes(int argc, char** argv) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      positional.emplace_back(argument);
    }
  }
  return positional;
}

void print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

CommandLineOutcome readCommandLine(int argc, char** argv, bool qtOptionsTaken) {
  // The help names the program as it was called; a QCoreApplication needs no display.
  std::unique_ptr<QCoreApplication> core;
  if (QCoreApplication::instance() == nullptr)
    core = std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tallyrix"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TALLYRIX_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows how the files of a folder divide by extension: the folder tree, the file list,\n"
      "a summary line and a 3D pie with one slice per extension."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  parser.addOption(help);
  parser.addOption(version);
  parser.addPositionalArgument(
      QStringLiteral("FOLDER"),
      QStringLiteral("Start as if started in FOLDER (by default the current directory)."),
      QStringLiteral("[FOLDER]"));

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const bool parsed = parser.parse(arguments);
  if (parser.isSet(help)) {
    print(stdout, parser.helpText());
    return {0};
  }
  if (parser.isSet(version)) {
    print(stdout, QStringLiteral("tallyrix %1\n").arg(QStringLiteral(TALLYRIX_VERSION)));
    return {0};
  }
  if (!parsed) {
    if (!qtOptionsTaken) return {std::nullopt, true};
    print(stderr, QStringLiteral("tallyrix: %1\nTry 'tallyrix --help'.\n").arg(parser.errorText()));
    return {2};
  }

  const std::vector<std::string> positional = positionalBytes(argc, argv);
  if (positional.size() > 1) {
    std::fputs("tallyrix: only one FOLDER can be given\nTry 'tallyrix --help'.\n", stderr);
    return {2};
  }
  if (positional.size() == 1 && !platform::changeDirectory(positional[0])) {
    const std::string reason = std::generic_category().message(errno);
    std::fprintf(stderr, "tallyrix: cannot enter %s: %s\n", positional[0].c_str(), reason.c_str());
    return {1};
  }
  CommandLineOutcome outcome;
  outcome.folderGiven = positional.size() == 1;
  return outcome;
}

}  // namespace tallyrix::ui
