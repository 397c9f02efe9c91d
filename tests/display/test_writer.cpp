#include <gtest/gtest.h>

#include <string>

#include "display/console.h"
#include "display/writer.h"
#include "tests/support/screen_text.h"

namespace {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

TEST_F(WriterTest, MenuLineColours) {
  WriteCodes("  `2(`%G`2)ame Options");
  EXPECT_EQ(RowText(1), "  (G)ame Options");
  EXPECT_EQ(AttrRun(1, 3, 4), "02 0F 02 02");
}

}  // namespace
