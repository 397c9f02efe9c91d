/*
 * Reads and writes members of a packed record through a byte offset and a type, and decides
 * whether a typed number may replace the stored one. Values travel as int64_t, so they can be
 * checked against the field's range before they are narrowed. A typed number is tested for lying
 * beyond 32 bits, then parsed, then compared with that range; a refusal leaves the record's bytes
 * alone. The fit checks also show a notice, while the plain stores just return false.
 */
#include "forms/fields.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "display/console.h"
#include "display/popup.h"
#include "text/text.h"

namespace {

const uint8_t* At(const void* record, FieldRef field) {
  return static_cast<const uint8_t*>(record) + field.offset;
}
uint8_t* At(void* record, FieldRef field) { return static_cast<uint8_t*>(record) + field.offset; }

template <typename T>
int64_t Get(const void* p) {
  return reinterpret_cast<const LittleEndian<T>*>(p)->get();
}

// The range is tested on the 64-bit value, before the narrowing cast could wrap it: 256 for a
// uint8_t returns false and writes nothing, instead of storing 0.
template <typename T>
bool Put(void* p, int64_t value) {
  if (value < int64_t(std::numeric_limits<T>::min()) ||
      value > int64_t(std::numeric_limits<T>::max()))
    return false;
  reinterpret_cast<LittleEndian<T>*>(p)->set(T(value));
  return true;
}

}  // namespace

namespace field_bytes {

// Byte 0 is the length and the characters follow. A length byte above maxLength is cut to it: 200
// in a field of 30 reads 30 characters, not the bytes of the next member.
std::string LoadText(const void* record, FieldRef field) {
  const uint8_t* p = At(record, field);
  int n = p[0] > field.maxLength ? field.maxLength : p[0];
  return std::string(reinterpret_cast<const char*>(p + 1), size_t(n));
}

void StoreText(void* record, FieldRef field, std::string_view text) {
  uint8_t* p = At(record, field);
  size_t n = text.size() > field.maxLength ? field.maxLength : text.size();
  for (size_t i = 0; i < n; ++i) p[1 + i] = uint8_t(text[i]);
  p[0] = uint8_t(n);  // the bytes after the text stay as they were
}

int64_t LoadNumber(const void* record, FieldRef field) {
  const uint8_t* p = At(record, field);
  switch (field.type) {
    // The cast brings the sign back: byte 0xFF reads as -1 here and as 255 under U8.
    case FieldType::S8: return int8_t(p[0]);
    case FieldType::U8: return p[0];
    case FieldType::S16: return Get<int16_t>(p);
    case FieldType::U16: return Get<uint16_t>(p);
    case FieldType::S32: return Get<int32_t>(p);
    case FieldType::U32: return Get<uint32_t>(p);
    case FieldType::Text: break;
  }
  return 0;
}

int32_t ClampedNumber(const void* record, FieldRef field) {
  const int64_t v = LoadNumber(record, field);
  return int32_t(v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                 : v < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                            : v);
}

bool StoreNumber(void* record, FieldRef field, int64_t value) {
  uint8_t* p = At(record, field);
  switch (field.type) {
    case FieldType::S8: return Put<int8_t>(p, value);
    case FieldType::U8: return Put<uint8_t>(p, value);
    case FieldType::S16: return Put<int16_t>(p, value);
    case FieldType::U16: return Put<uint16_t>(p, value);
    case FieldType::S32: return Put<int32_t>(p, value);
    case FieldType::U32: return Put<uint32_t>(p, value);
    case FieldType::Text: break;
  }
  return false;
}

}  // namespace field_bytes

// Checks the spelling first and converts last, so that a failed ConvertInt32 can be put down to
// size. Empty text, a lone sign or a trailing space returns false, which means "not known to be
// too big", not "valid".
bool NumberBeyond32Bits(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    if (!digit) return false;
  }
  int32_t value = 0;
  return !ConvertInt32(text, value);
}

namespace {

// A number too big for 32 bits does not fit any field: refused like any
// value that does not fit, instead of taken as the 0 that ParseNumber
// gives. ParseNumber takes commas and minus signs anywhere.
bool TypedBeyond32Bits(std::string_view typed) {
  // NumberBeyond32Bits accepts no comma, so "4,294,967,296" would otherwise pass for unreadable
  // text and end up as 0.
  std::string digits;
  for (char c : typed)
    if (c != ',' && c != '-') digits.push_back(c);
  return NumberBeyond32Bits(digits);
}

void LowestAndHighest(FieldType type, int64_t& low, int64_t& high) {
  switch (type) {
    case FieldType::S8: low = INT8_MIN, high = INT8_MAX; return;
    case FieldType::U8: low = 0, high = UINT8_MAX; return;
    case FieldType::S16: low = INT16_MIN, high = INT16_MAX; return;
    case FieldType::U16: low = 0, high = UINT16_MAX; return;
    case FieldType::S32: low = INT32_MIN, high = INT32_MAX; return;
    case FieldType::U32: low = 0, high = UINT32_MAX; return;
    case FieldType::Text: low = high = 0; return;
  }
}

// Hands the verdict back unchanged, so callers can return it directly; only a refusal shows the
// notice.
bool FitsOrSays(FieldRef field, bool fits, std::string_view shown) {
  if (fits) return true;
  int64_t low = 0, high = 0;
  LowestAndHighest(field.type, low, high);
  const size_t from = shown.find_first_not_of(' ');
  shown = from == std::string_view::npos ? std::string_view() : shown.substr(from);
  ShowNotice(std::string(shown) + " does not fit: " + std::to_string(low) + " to " + std::to_string(high) + ".");
  return false;
}

}  // namespace

bool NumberFits(FieldRef field, int64_t value) {
  int64_t low = 0, high = 0;
  LowestAndHighest(field.type, low, high);
  return FitsOrSays(field, value >= low && value <= high, std::to_string(value));
}

bool NumberTextFits(FieldRef field, std::string_view typed) {
  int64_t low = 0, high = 0;
  LowestAndHighest(field.type, low, high);
  // Must come before ParseNumber, whose 0 for an oversized number would lie within the range of
  // any number field.
  bool fits = !TypedBeyond32Bits(typed);
  if (fits) {
    const int64_t value = ParseNumber(typed);
    fits = value >= low && value <= high;
  }
  return FitsOrSays(field, fits, typed);
}

namespace field_bytes {

bool StoreNumberText(void* record, FieldRef field, std::string_view typed) {
  if (TypedBeyond32Bits(typed)) return false;
  return StoreNumber(record, field, ParseNumber(typed));
}

bool StoreOfferedNumber(void* record, FieldRef field, std::string_view offered, std::string_view typed,
                        int width, NumberReading reading) {
  if (typed == offered) return false;
  // A longer offer was shown cut to the field: left so, it keeps the value
  // instead of becoming its first digits.
  if (offered.size() > size_t(width) && typed == offered.substr(0, size_t(width))) return false;
  // The fit check goes first for its notice; the store alone would refuse silently.
  if (reading == NumberReading::Text) return NumberTextFits(field, typed) && StoreNumberText(record, field, typed);
  int32_t value = 0;
  if (!ConvertInt32(typed, value)) {
    if (NumberBeyond32Bits(typed)) {
      NumberTextFits(field, typed);  // refused, and said so
      return false;
    }
    // Text such as "abc" is stored as 0, which each number type can hold.
    value = 0;  // not a number
  }
  return NumberFits(field, value) && StoreNumber(record, field, value);
}

}  // namespace field_bytes

std::string FormatNumber(int64_t value, NumberFormat format) {
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return format == NumberFormat::Commas ? FormatCommas(int32_t(value)) : FormatInt(int32_t(value));
  // An unsigned 32-bit value above the signed range: the same digits.
  std::string digits = std::to_string(value);
  if (format == NumberFormat::Int) return digits;
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 4294967295 has ten, so nine
    // remain after the first, giving 4,294,967,295.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The result is at least width, even at the right edge. With 80 screen columns, width 5, column 70
// and a 13-character offer, it is 10.
int OfferedWidth(int width, int column, const std::string& offered) {
  return std::max(width, std::min(int(offered.size()), ScreenColumns - column));
}
