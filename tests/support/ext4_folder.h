// SPDX-License-Identifier: MIT
// A temporary folder on ext4, whose big folders ext4 indexes and reads in hash order: on
// the first of the temporary directory, /var/tmp and the working directory (the build
// folder) that ext4 holds; else on a small ext4 image of its own, made with mkfs.ext4 and
// mounted through a loop device, as root. Where neither can be had, it says why.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tests/support/temp_folder.h"

namespace tallyrix::testing {

class Ext4Folder {
 public:
  Ext4Folder();
  ~Ext4Folder();
  Ext4Folder(const Ext4Folder&) = delete;
  Ext4Folder& operator=(const Ext4Folder&) = delete;

  // Null where there is none: whyNot() says why.
  const TempFolder* folder() const { return folder_.get(); }
  const std::string& whyNot() const { return whyNot_; }

 private:
  // Where the image and its mount point are, when one had to be made.
  std::unique_ptr<TempFolder> imageFolder_;
  std::string mountPoint_;
  bool mounted_ = false;
  std::unique_ptr<TempFolder> folder_;
  std::string whyNot_;
};

// Whether the file system of `path` is ext4 (or ext2 and ext3, which the same driver reads).
bool onExt4(const std::string& path);

}  // namespace tallyrix::testing
