// SPDX-License-Identifier: MIT
// A tree wide enough for a census to split deep down: 3, 36 and 1,440 folders at depths
// 1 to 3, files of a few bytes at every depth, names that are not UTF-8, and one file
// with names in five subtrees.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace tallyrix::testing {

inline void makeWideTree(const TempFolder& t, const std::string& root) {
  const auto writeBytes = [&](const std::string& name, std::size_t bytes) {
    std::ofstream(t / name) << std::string(bytes, 'x');
  };
  t.makeFile(root + "/top.txt");
  for (int a = 0; a < 3; ++a) {
    const std::string first = root + "/a" + std::to_string(a);
    t.makeFile(first + "/at-one.md");
    for (int b = 0; b < 12; ++b) {
      const std::string second = first + "/b" + std::to_string(b);
      t.makeFile(second + "/at-two.MD");
      for (int c = 0; c < 40; ++c) {
        const std::string third = second + "/c" + std::to_string(c);
        t.makeFolder(third);
        writeBytes(third + "/f.e" + std::to_string((a + b + c) % 7), static_cast<std::size_t>(c));
        if (c % 9 == 0) t.makeFile(third + "/deeper/\xff\xfe.Q" + std::to_string(c % 2));
      }
    }
  }
  writeBytes(root + "/shared.bin", 4000);
  for (const char* name : {"/a0/b1/c2/one.bin", "/a1/b5/c30/two.BIN", "/a2/b11/c39/three.arc",
                           "/a2/b11/c38/four.zip"}) {
    ASSERT_EQ(link((t / (root + "/shared.bin")).c_str(), (t / (root + name)).c_str()), 0);
  }
}

}  // namespace tallyrix::testing
