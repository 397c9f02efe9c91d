/*
 * Checks how terminfo entries become terminal capabilities, by two routes: a lookup by terminal
 * name, and a direct parse of an entry's bytes. Both rely on the entries installed on the machine,
 * so a missing one is mostly reported or skipped instead of failing the test. An unknown name must
 * still yield usable plain ANSI values, with entryFound telling the two cases apart.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/terminal.h"
#include "tests/support/file_bytes.h"

namespace {

TEST(TerminfoTest, CapabilitiesOfRealEntries) {
  const struct { const char* term; int colours; bool style; bool alt; bool bce; } cases[] = {
      {"xterm-256color", 256, true, true, true},
      {"screen", 8, false, true, false},
      {"linux", 8, false, false, true},
      {"vt100", 0, false, false, false},
  };
  for (auto c : cases) {
    TerminalCapabilities caps = ReadTerminalCapabilities(c.term);
    if (!caps.entryFound) {
      std::printf("no terminfo entry for %s here; not checked\n", c.term);
      continue;
    }
    EXPECT_EQ(caps.colours, c.colours) << c.term;
    EXPECT_EQ(caps.cursorStyle, c.style) << c.term;
    EXPECT_EQ(caps.alternateScreen, c.alt) << c.term;
    EXPECT_EQ(caps.backColorErase, c.bce) << c.term;
  }
  TerminalCapabilities none = ReadTerminalCapabilities("no-such-terminal");
  EXPECT_FALSE(none.entryFound);
  EXPECT_EQ(none.colours, 8);  // plain ANSI
  // A name with slashes must not be followed as a path to some other file.
  EXPECT_FALSE(ReadTerminalCapabilities("../../etc/passwd").entryFound);
  EXPECT_EQ(ReadTerminalCapabilities("dumb").colours, 0);
  EXPECT_FALSE(ReadTerminalCapabilities("dumb").cursorAddress);
  EXPECT_TRUE(ReadTerminalCapabilities("xterm-256color").cursorAddress);
  EXPECT_TRUE(none.cursorAddress);  // unknown: taken for plain ANSI
}

TEST(TerminfoTest, EntryWithoutCursorAddressingIsKnownAsSuch) {
  // The real dumb entry, read as any other entry would be.
  std::vector<uint8_t> data = ReadBytes("/lib/terminfo/d/dumb");
  if (data.empty()) data = ReadBytes("/usr/share/terminfo/d/dumb");
  if (data.empty()) GTEST_SKIP() << "no dumb entry";
  TerminalCapabilities caps;
  ASSERT_TRUE(ParseTerminfo(data.data(), data.size(), caps));
  EXPECT_FALSE(caps.cursorAddress);
}

TEST(TerminfoTest, DamagedEntriesAreRefused) {
  std::vector<uint8_t> data = ReadBytes("/lib/terminfo/x/xterm-256color");
  if (data.empty()) data = ReadBytes("/usr/share/terminfo/x/xterm-256color");
  if (data.empty()) GTEST_SKIP() << "no xterm-256color entry";
  TerminalCapabilities caps;
  ASSERT_TRUE(ParseTerminfo(data.data(), data.size(), caps));
  // Every cut of the entry either parses or is refused; never a read past it.
  for (size_t n = 0; n < data.size(); n += 7) {
    // The cut gets a vector of its own, so the bytes after it are not simply the rest of the
    // entry. Lengths run 0, 7, 14 and so on, and the result is ignored because either answer is
    // allowed.
    std::vector<uint8_t> cut(data.begin(), data.begin() + long(n));
    ParseTerminfo(cut.data(), cut.size(), caps);
  }
  std::vector<uint8_t> bad = data;
  bad[0] = 0x55;
  EXPECT_FALSE(ParseTerminfo(bad.data(), bad.size(), caps));
  // Start again from the good entry, so that the size alone can cause the refusal.
  bad = data;
  // Header sizes are stored low byte first: FF 7F reads as 0x7FFF, or 32767 bytes.
  bad[10] = 0xFF;  // string table far beyond the end
  bad[11] = 0x7F;
  EXPECT_FALSE(ParseTerminfo(bad.data(), bad.size(), caps));
}

}  // namespace
