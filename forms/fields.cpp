#include "forms/fields.h"

#include <limits>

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

template <typename T>
bool Put(void* p, int64_t value) {
  if (value < int64_t(std::numeric_limits<T>::min()) ||
      value > int64_t(std::numeric_limits<T>::max()))
    return false;
  reinterpret_cast<LittleEndian<T>*>(p)->set(T(value));
  return true;
}

}  // namespace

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

namespace {

// True when the text is written as a number other than 0, in the way
// ParseNumber reads it (commas and minus signs anywhere, leading spaces, a
// "+", decimal digits or "$" and hex digits). ParseNumber gives 0 for such
// a text only when the number lies beyond 32 bits.
bool NonZeroNumberText(std::string_view typed) {
  std::string work;
  for (char c : typed)
    if (c != ',' && c != '-') work.push_back(c);
  size_t i = work.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  if (work[i] == '+') ++i;
  const bool hex = i < work.size() && work[i] == '$';
  if (hex) ++i;
  if (i >= work.size()) return false;
  bool nonZero = false;
  for (; i < work.size(); ++i) {
    const char c = work[i];
    const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
    if (!digit) return false;
    nonZero = nonZero || c != '0';
  }
  return nonZero;
}

}  // namespace

bool StoreNumberText(void* record, FieldRef field, std::string_view typed) {
  const int32_t value = ParseNumber(typed);
  // A number too big for 32 bits does not fit any field: refused like any
  // value that does not fit, instead of storing the 0 that ParseNumber gives.
  if (value == 0 && NonZeroNumberText(typed)) return false;
  return StoreNumber(record, field, value);
}

std::string FormatNumber(int64_t value, NumberFormat format) {
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return format == NumberFormat::Commas ? FormatCommas(int32_t(value)) : FormatInt(int32_t(value));
  // An unsigned 32-bit value above the signed range: the same digits.
  std::string digits = std::to_string(value);
  if (format == NumberFormat::Int) return digits;
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}
