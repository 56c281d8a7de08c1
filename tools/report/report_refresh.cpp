// SPDX-License-Identifier: MIT
#include "tools/report/report_refresh.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/filelist/prepared_folder.h"
#include "platform/files/current_directory.h"
#include "platform/files/directory_search.h"
#include "platform/files/long_path.h"
#include "platform/shell/shell_node.h"
#include "platform/text/collation.h"
#include "platform/text/utf8_lower_casing.h"
#include "stats/folder_statistics.h"

namespace tallyrix::report {

ReportRefresh::ReportRefresh()
    : list_(platform::Collation::forUserLocale()),
      start_(list_.currentFolder()),
      tally_(stats::programTally()) {}

ReportRefresh::~ReportRefresh() { tally_.release(); }

FolderFigures ReportRefresh::refresh(const std::string& path) {
  tree_.path = path;
  // Read as the window's tree has it read: on a worker, with its keys and sort.
  platform::PreparedFolder prepared = platform::prepareOnAWorker(list_.prepare(path));
  listingRefusal_ = prepared.listing ? prepared.listing->refusal : 0;
  list_.takePrepared(std::move(prepared));
  stats::refreshFolder({tree_, list_, strip_, pie_, tally_, platform::utf8LowerCasing()});

  FolderFigures figures{
      list_.currentFolder(), list_.itemCount(), static_cast<std::int64_t>(tally_.size()), {}};
  figures.slices.reserve(tally_.size());
  for (std::size_t i = 0; i < tally_.size(); ++i) {
    figures.slices.push_back(
        sliceFigures(tally_.fileexts[i], tally_.filecounts[i], figures.files, i));
  }
  return figures;
}

std::optional<std::string> ReportRefresh::whyNotListed() const {
  if (listingRefusal_ == 0) return std::nullopt;
  return std::generic_category().message(listingRefusal_);
}

std::string ReportRefresh::fromStart(const std::string& path) const {
  if (path.empty() || path.front() == '/') return path;
  return start_.ends_with('/') ? start_ + path : start_ + '/' + path;
}

std::optional<std::string> ReportRefresh::whyNotEnterable(const std::string& path) {
  if (path == platform::computerDisplayName) return std::nullopt;
  // The list takes a relative path from the folder it shows, which is the current one;
  // it enters the folder itself on the refresh that follows.
  const std::string& shown = list_.currentFolder();
  platform::changeDirectory(shown);
  if (platform::changeDirectoryLongPath(path) == 0) {
    platform::changeDirectory(shown);
    return std::nullopt;
  }
  const int reason = errno;
  if (platform::isNonFolderEntry(path.c_str())) return std::nullopt;
  return std::generic_category().message(reason);
}

}  // namespace tallyrix::report
