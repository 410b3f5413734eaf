#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/services.h"

namespace test_support {

// The DOS file services over whatever file system the machine has: the size, a seek, and reads
// of both forms (the count of what was read, and the run-time library's read of exactly N)
// of `name`, which holds "0123456789"; the file is closed again at the end.
inline void ExpectSizeSeekAndReadsOfBothForms(platform::Machine& m, const char* name) {
  platform::DosFile f;
  ASSERT_EQ(platform::DosOpen(f, name, platform::DosAccess::kRead), 0);
  EXPECT_EQ(platform::DosFileSize(f), 10u);
  platform::DosSeek(f, 7);
  char buf[8] = {};
  EXPECT_EQ(platform::DosBlockReadCount(f, buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(platform::DosBlockReadCount(f, buf, 8), 0);
  platform::DosSeek(f, 2);
  platform::BlockRead(f, buf, 4);
  EXPECT_EQ(std::string(buf, 4), "2345");
  platform::DosClose(f);
  EXPECT_EQ(f.handle, 0);
  EXPECT_EQ(m.Files().OpenCount(), 0u);
}

}  // namespace test_support
