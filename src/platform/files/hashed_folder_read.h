// SPDX-License-Identifier: MIT
// Reading one big folder on several threads at once, where the file system hands its
// entries over in the order of their names' hashes and takes a hash as a position (ext4's
// indexed folders): each reader, on a descriptor of its own, starts at its share of the
// hash space and stops where the next share begins.
#pragma once

#include <optional>
#include <vector>

#include "platform/files/search_result.h"
#include "platform/text/name_list.h"

namespace tallyrix::platform {

// Whether the folder open for reading at `folderFd` is indexed: read in hash order.
bool readsInHashOrder(int folderFd);

// How many readers the indexed folder at `folderFd` is worth, up to `most`: 1 for a small
// one, where starting the others would cost more than they save.
unsigned readersWorthFor(int folderFd, unsigned most);

// Reads the indexed folder at `folderFd`, which nothing has read yet, with `readers`
// readers, each into a list of `parts` of its own: together the names one reader gives,
// with searchDirectory's results (EntryUnknown with errno as one reader sets it). None
// where the folder did not behave as an indexed one or a reader failed; `parts` is then
// undefined and `folderFd` somewhere in the folder.
std::optional<SearchResult> readInHashShares(int folderFd, EntryKind wanted, unsigned readers,
                                             std::vector<NameList>& parts);

}  // namespace tallyrix::platform
