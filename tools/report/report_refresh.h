// SPDX-License-Identifier: MIT
// The window's folder refresh without a window: a file list that starts on the current
// directory, a tree that names the path given, and the strip and the pie recorded, read
// back as the folder's figures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/filelist/file_list.h"
#include "stats/extension_tally.h"
#include "stats/ports/folder_path_source.h"
#include "stats/ports/pie_series_operations.h"
#include "stats/ports/text_display.h"
#include "tools/report/folder_figures.h"

namespace tallyrix::report {

class ReportRefresh {
 public:
  ReportRefresh();
  ~ReportRefresh();
  ReportRefresh(const ReportRefresh&) = delete;
  ReportRefresh& operator=(const ReportRefresh&) = delete;

  // Runs one refresh as if `path` were the folder selected in the tree, and returns what
  // it shows; throws what the refresh throws.
  FolderFigures refresh(const std::string& path);

  // `path` taken from the folder shown when the report started, rather than from the one
  // shown now: as it is where absolute or empty.
  std::string fromStart(const std::string& path) const;

  // Why `path` could not be entered as a folder from the one shown now ("No such file or
  // directory"); nothing where it can, or where it names a file (whose folder the list
  // then shows) or the computer node.
  std::optional<std::string> whyNotEnterable(const std::string& path);

  // Why the folder the last refresh showed could not be listed, though it could be entered
  // (a folder of mode 0711, a file system that refuses the read): its list is then empty,
  // as the window shows it, and the report says why. Nothing where it was read.
  std::optional<std::string> whyNotListed() const;

 private:
  class GivenPath final : public stats::FolderPathSource {
   public:
    std::string path;
    std::string selectedFolderPath() override { return path; }
  };
  class IgnoredStrip final : public stats::TextDisplay {
   public:
    void setText(const std::string&) override {}
  };
  // The figures are the tally's, whose slices the pie was given: the pie is not read back.
  class IgnoredPie final : public stats::PieSeriesOperations {
   public:
    void clear() override {}
    void addSlice(double, std::string_view, stats::SliceColour) override {}
  };

  platform::FileList list_;
  std::string start_;
  GivenPath tree_;
  IgnoredStrip strip_;
  IgnoredPie pie_;
  stats::ExtensionTally& tally_;
  int listingRefusal_ = 0;
};

}  // namespace tallyrix::report
