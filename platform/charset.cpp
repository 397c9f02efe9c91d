// The character set of the terminal: VALE_CHARSET or the locale.

#include "platform/terminal.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <string>

CharacterSet ReadCharacterSet() {
  if (const char* forced = std::getenv("VALE_CHARSET")) {
    if (strcasecmp(forced, "cp437") == 0) return CharacterSet::Cp437;
    if (strcasecmp(forced, "utf-8") == 0 || strcasecmp(forced, "utf8") == 0)
      return CharacterSet::Utf8;
    if (strcasecmp(forced, "ascii") == 0) return CharacterSet::Ascii;
  }
  // The code set of the locale as the C library knows it ("" resolves
  // LC_ALL, LC_CTYPE and LANG in that order).
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
    bool utf8 = strcasecmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    freelocale(loc);
    return utf8 ? CharacterSet::Utf8 : CharacterSet::Ascii;
  }
  // A locale that is not installed here (common over SSH, where the client
  // sends its LANG): its name says what the terminal speaks.
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  if (!name) return CharacterSet::Ascii;
  std::string lower;
  for (const char* c = name; *c; ++c) lower += char(std::tolower(uint8_t(*c)));
  bool utf8 = lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  return utf8 ? CharacterSet::Utf8 : CharacterSet::Ascii;
}
