// SPDX-License-Identifier: MIT
// The name list when memory runs out: a failed append leaves the list as it was.
#include "platform/text/name_list.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "tests/support/allocation_failure.h"

namespace tallyrix::platform {
namespace {

using testing::operatorNewFailure;

TEST(NameListOutOfMemory, AFailedAppendLeavesTheListAsItWas) {
  const std::string longName(40, 'n');
  for (long nth = 1;; ++nth) {
    NameList names;
    bool failed = false;
    operatorNewFailure.arm(nth);
    try {
      for (int i = 0; i < 50; ++i) names.append(longName);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    operatorNewFailure.disarm();
    names.append("after");
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      ASSERT_EQ(names[i], longName) << "allocation " << nth << ", name " << i;
    }
    ASSERT_EQ(names[names.size() - 1], "after") << "allocation " << nth;
    if (!failed) break;
  }
}

}  // namespace
}  // namespace tallyrix::platform
