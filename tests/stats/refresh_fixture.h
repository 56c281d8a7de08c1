// SPDX-License-Identifier: MIT
// What the refresh tests share: a fixture that runs refreshes on the recording pie and
// strip and a tree path that the test sets (tests/support/recording_ports.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/filelist/file_list.h"
#include "platform/text/utf8_lower_casing.h"
#include "stats/folder_statistics.h"
#include "tests/support/recording_ports.h"
#include "tests/support/temp_folder.h"

namespace tallyrix::stats {

using testing::RecordingPie;
using testing::RecordingStrip;
using testing::SelectedPath;
using testing::Slice;

class Refresh : public ::testing::Test {
 protected:
  void select(const std::string& path) {
    tree.path = path;
    refreshFolder({tree, list, strip, pie, tally, platform::utf8LowerCasing()});
  }

  testing::TempFolder folder;
  testing::CurrentDirectoryGuard back;
  platform::FileList list{platform::Collation::forLocale("root")};
  SelectedPath tree;
  RecordingStrip strip;
  RecordingPie pie;
  ExtensionTally tally;
};

}  // namespace tallyrix::stats
