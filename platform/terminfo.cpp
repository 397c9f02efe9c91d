// Terminal capabilities from the compiled terminfo entry of TERM.

#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Terminfo indexes (term.h order).
constexpr int BoolBackColorErase = 28;
constexpr int NumMaxColors = 13;
constexpr int StrCursorAddress = 10;
constexpr int StrCursorInvisible = 13;
constexpr int StrEnterCaMode = 28;
constexpr int StrEraseChars = 37;

// Little-endian and signed: bytes 1A 01 give 0x011A, and FF FF gives -1, so the callers can test
// for an absent value with a plain "< 0".
int16_t Short(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }
int32_t Long(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}

// An empty or unreadable file that opens still returns true, with the bytes read so far;
// ParseTerminfo refuses data too short for its header.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  data.clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
    if (data.size() > (1u << 20)) break;  // no terminfo entry is this large
  }
  std::fclose(f);
  return true;
}

}  // namespace

bool ParseTerminfo(const uint8_t* data, size_t size, TerminalCapabilities& caps) {
  if (size < 12) return false;
  int magic = Short(data);
  // The magic number sets only the width of the numbers, here and in the extended section; string
  // offsets stay two bytes wide in both formats.
  int numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (numberSize == 0) return false;
  int namesSize = Short(data + 2), boolCount = Short(data + 4), numCount = Short(data + 6),
      strCount = Short(data + 8), strTableSize = Short(data + 10);
  if (namesSize < 0 || boolCount < 0 || numCount < 0 || strCount < 0 || strTableSize < 0)
    return false;
  // Numbers start at an even offset. With 23 bytes of names and 38 booleans, 12 + 23 + 38 = 73, so
  // one padding byte moves them to 74.
  size_t pos = 12 + size_t(namesSize) + size_t(boolCount);
  if (pos % 2) ++pos;
  size_t numbers = pos;
  pos += size_t(numCount) * size_t(numberSize);
  size_t strings = pos;
  pos += size_t(strCount) * 2;

  pos += size_t(strTableSize);
  // This one check covers all the sections above, so the two lambdas below need to compare an
  // index only with its count.
  if (pos > size) return false;

  // An entry may store fewer numbers than the full list; an index past the end reads as -1, the
  // same as a number stored as absent.
  auto number = [&](int index) -> int {
    if (index >= numCount) return -1;
    const uint8_t* p = data + numbers + size_t(index) * size_t(numberSize);
    return numberSize == 2 ? Short(p) : Long(p);
  };
  auto hasString = [&](int index) -> bool {
    if (index >= strCount) return false;
    int off = Short(data + strings + size_t(index) * 2);
    return off >= 0 && off < strTableSize;
  };

  TerminalCapabilities result;
  result.entryFound = true;
  // The character set comes from the caller, not from the entry, and must be carried over because
  // result replaces caps as a whole.
  result.charset = caps.charset;
  int colours = number(NumMaxColors);
  result.colours = colours < 0 ? 0 : colours;
  result.cursorAddress = hasString(StrCursorAddress);
  result.cursorVisibility = hasString(StrCursorInvisible);
  result.alternateScreen = hasString(StrEnterCaMode);
  result.eraseCharacters = hasString(StrEraseChars);
  result.cursorStyle = false;
  // The count is tested first: index 28 exists only with at least 29 booleans. Only the value 1
  // counts as set.
  result.backColorErase = BoolBackColorErase < boolCount && data[12 + namesSize + BoolBackColorErase] == 1;

  // Extended section: user capabilities by name; "Ss" is the cursor style.
  if (pos % 2) ++pos;
  // The extended section is optional. When it is missing or does not fit, the entry is still
  // accepted and cursorStyle stays false.
  if (pos + 10 <= size) {
    int extBools = Short(data + pos), extNums = Short(data + pos + 2),
        extStrs = Short(data + pos + 4), extTableSize = Short(data + pos + 8);
    if (extBools >= 0 && extNums >= 0 && extStrs >= 0 && extTableSize >= 0) {
      size_t p = pos + 10 + size_t(extBools);
      if (p % 2) ++p;
      p += size_t(extNums) * size_t(numberSize);
      size_t valueOffsets = p;
      p += size_t(extStrs) * 2;
      size_t nameOffsets = p;
      // Names are listed for booleans, then numbers, then strings. With 2 booleans and 1 number,
      // the name of string 0 is at index 3.
      int nameCount = extBools + extNums + extStrs;
      p += size_t(nameCount) * 2;
      size_t extTable = p;
      if (extTable + size_t(extTableSize) <= size) {
        // The names follow the string values in the table.
        size_t namesStart = 0;
        // Name offsets count from the end of the last string value, so that end must be found
        // first. A single value of 5 characters at offset 0 has its NUL at 5, which puts
        // namesStart at 6.
        for (int i = 0; i < extStrs; ++i) {
          int off = Short(data + valueOffsets + size_t(i) * 2);
          if (off < 0) continue;
          size_t q = size_t(off);
          while (q < size_t(extTableSize) && data[extTable + q] != 0) ++q;
          if (q + 1 > namesStart) namesStart = q + 1;
        }
        for (int i = 0; i < extStrs; ++i) {
          int nameIndex = extBools + extNums + i;
          int off = Short(data + nameOffsets + size_t(nameIndex) * 2);
          int valueOff = Short(data + valueOffsets + size_t(i) * 2);
          if (off < 0 || valueOff < 0) continue;
          size_t q = namesStart + size_t(off);
          // Comparing with "Ss" reads three bytes, the closing NUL included, and all must lie
          // inside the table.
          if (q + 3 > size_t(extTableSize)) continue;
          const uint8_t* name = data + extTable + q;
          if (name[0] == 'S' && name[1] == 's' && name[2] == 0) result.cursorStyle = true;
        }
      }
    }
  }
  // caps is written only here, so a refused entry leaves the caller's values as they were.
  caps = result;
  return true;
}

namespace {

TerminalCapabilities LookUpTerminal(const char* term);

// The environment an answer depends on, end to end.
std::string CapabilitiesKey(const char* term) {
  std::string key = term ? term : "";
  for (const char* var : {"VALE_CHARSET", "LC_ALL", "LC_CTYPE", "LANG", "TERMINFO", "HOME",
                          "TERMINFO_DIRS"}) {
    // The NUL keeps neighbouring values apart, as no environment value can contain one: the same
    // text in LC_ALL and in LC_CTYPE gives different keys.
    key += '\0';
    if (const char* v = std::getenv(var)) key += v;
  }
  return key;
}

// The start asks once whether the terminal can be used and again to set it
// up: the second time costs no file.
struct CapabilitiesMemo {
  bool known = false;
  std::string key;
  TerminalCapabilities caps;
};
CapabilitiesMemo LastCapabilities;

}  // namespace

TerminalCapabilities ReadTerminalCapabilities(const char* term) {
  if (!term) term = std::getenv("TERM");
  std::string key = CapabilitiesKey(term);
  // Only the environment is compared, so an entry file changed on disk goes unnoticed while the
  // key stays the same.
  if (!LastCapabilities.known || LastCapabilities.key != key) {
    LastCapabilities.caps = LookUpTerminal(term);
    LastCapabilities.key = std::move(key);
    LastCapabilities.known = true;
  }
  return LastCapabilities.caps;
}

namespace {

TerminalCapabilities LookUpTerminal(const char* term) {
  TerminalCapabilities caps;  // plain ANSI terminal
  caps.charset = ReadCharacterSet();
  // The name becomes part of a file path below, so one that could lead out of the terminfo
  // directories is not looked up.
  if (!term || !*term || std::strchr(term, '/') || std::strstr(term, "..")) return caps;
  if (std::strcmp(term, "dumb") == 0) {
    caps.colours = 0;
    caps.cursorAddress = false;
    caps.cursorVisibility = false;
    caps.alternateScreen = false;
    return caps;
  }
  // The order is the precedence: the first directory with an entry that parses wins, so the user's
  // own come before the system's.
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO")) dirs.push_back(t);
  if (const char* h = std::getenv("HOME")) dirs.push_back(std::string(h) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    std::string s = list;
    size_t start = 0;
    // "a::b" gives "a" and "b", the empty piece being skipped. After the last piece start is size
    // + 1, which ends the loop.
    while (start <= s.size()) {
      size_t colon = s.find(':', start);
      if (colon == std::string::npos) colon = s.size();
      if (colon > start) dirs.push_back(s.substr(start, colon - start));
      start = colon + 1;
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                        "/usr/lib/terminfo"})
    dirs.push_back(d);
  char hex[3];
  // The cast to uint8_t keeps a negative char from printing as eight digits; two digits and the
  // NUL just fill hex.
  std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(term[0])));
  std::vector<uint8_t> data;
  for (const std::string& dir : dirs) {
    // Directories are named by the first letter or by its hex code, so xterm is tried as x/xterm,
    // then as 78/xterm.
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      if (ReadWholeFile(dir + "/" + sub + "/" + term, data) &&
          ParseTerminfo(data.data(), data.size(), caps))
        return caps;
    }
  }
  return caps;
}

}  // namespace
