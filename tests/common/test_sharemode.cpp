#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "common/sharemode.h"

namespace {

// A share argument passed where an open-mode byte belongs (or the other
// way round) does not compile.
static_assert(!std::is_convertible_v<ShareArgument, DosOpenMode>);
static_assert(!std::is_convertible_v<DosOpenMode, ShareArgument>);
static_assert(!std::is_invocable_v<decltype(&DosOpen), const std::string&, ShareArgument, DosFile&>);
static_assert(!std::is_invocable_v<decltype(&OpenShared), const std::string&, DosOpenMode, DosFile&>);

TEST(ShareModeTest, ArgumentsStandForTheirModeBytes) {
  struct Case {
    ShareArgument argument;
    uint8_t mode;
  } cases[] = {{ReadDenyWrite, 0x20}, {WriteDenyAll, 0x11}, {ReadWriteCompat, 0x02},
               {ReadDenyNone, 0x40},  {WriteDenyNone, 0x41}};
  for (const Case& c : cases) {
    DosOpenMode mode{};
    ASSERT_TRUE(ShareModeByte(c.argument, mode)) << int(c.argument);
    EXPECT_EQ(uint8_t(mode), c.mode);
  }
  // Other arguments stand for no mode, and an open with one is refused
  // before anything is opened.
  for (uint8_t other : {5, 7, 255}) {
    DosOpenMode mode = DosReadDenyNone;
    EXPECT_FALSE(ShareModeByte(ShareArgument(other), mode)) << int(other);
    DosFile f;
    EXPECT_EQ(OpenShared("/", ShareArgument(other), f), DosInvalidAccessCode) << int(other);
    EXPECT_FALSE(DosIsOpen(f));
  }
}

}  // namespace
