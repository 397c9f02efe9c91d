#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/record_fields.h"

// Bindings of form fields to members of packed records. A binding is the
// member's byte offset in its record and its type, so an editor's table is
// plain data and the same table works on any record it is given (the
// program's working record, or a local one in a test).

enum class FieldType : uint8_t { Text, S8, U8, S16, U16, S32, U32 };

struct FieldRef {
  uint32_t offset = 0;
  FieldType type = FieldType::Text;
  uint8_t maxLength = 0;  // Text: the N of PString<N>
};

template <int N>
constexpr FieldRef MakeFieldRef(size_t offset, const PString<N>*) {
  return {uint32_t(offset), FieldType::Text, uint8_t(N)};
}
constexpr FieldRef MakeFieldRef(size_t offset, const int8_t*) {
  return {uint32_t(offset), FieldType::S8, 0};
}
constexpr FieldRef MakeFieldRef(size_t offset, const uint8_t*) {
  return {uint32_t(offset), FieldType::U8, 0};
}
constexpr FieldRef MakeFieldRef(size_t offset, const LittleEndian<int16_t>*) {
  return {uint32_t(offset), FieldType::S16, 0};
}
constexpr FieldRef MakeFieldRef(size_t offset, const LittleEndian<uint16_t>*) {
  return {uint32_t(offset), FieldType::U16, 0};
}
constexpr FieldRef MakeFieldRef(size_t offset, const LittleEndian<int32_t>*) {
  return {uint32_t(offset), FieldType::S32, 0};
}
constexpr FieldRef MakeFieldRef(size_t offset, const LittleEndian<uint32_t>*) {
  return {uint32_t(offset), FieldType::U32, 0};
}

// The binding of Record::member; member may name an array element
// (longVars[1]).
#define VALE_FIELD(Record, member)                                        \
  MakeFieldRef(offsetof(Record, member),                                  \
               static_cast<const std::remove_reference_t<decltype(       \
                   std::declval<Record&>().member)>*>(nullptr))

// The text of a Text field (clamped to its maximum, as PString reads it).
std::string LoadText(const void* record, FieldRef field);
// Stores a text cut to the field's maximum length.
void StoreText(void* record, FieldRef field, std::string_view text);

// The value of a number field.
int64_t LoadNumber(const void* record, FieldRef field);
// The value as the 32-bit number fields offer it: an unsigned value beyond
// INT32_MAX as INT32_MAX. Offered and left as it is, it must not be stored
// back (the stored value stays whole).
int32_t ClampedNumber(const void* record, FieldRef field);
// The one number store: a value that fits the field's width and sign is
// stored; one that does not is refused and the old value stays. Returns
// whether it was stored.
bool StoreNumber(void* record, FieldRef field, int64_t value);
// What the sysop typed as text: ParseNumber (commas dropped, anything
// unreadable is 0), then StoreNumber; a number beyond 32 bits is refused.
bool StoreNumberText(void* record, FieldRef field, std::string_view typed);
// Whether a value the sysop typed fits the field; when it does not, a notice
// says so until the next key ("256 does not fit: 0 to 255.") and the caller
// stores nothing. The text form reads the number as StoreNumberText does and
// shows it as typed.
bool NumberFits(FieldRef field, int64_t value);
bool NumberTextFits(FieldRef field, std::string_view typed);
// True when the text is written as a decimal or "$" hexadecimal number
// (leading spaces, one sign) that lies beyond 32 bits, which the number
// readers give as 0: such a number is refused, not stored as 0.
bool NumberBeyond32Bits(std::string_view text);

// How a number is written: FormatInt or FormatCommas.
enum class NumberFormat : uint8_t { Int, Commas };
std::string FormatNumber(int64_t value, NumberFormat format);

// A stored value wider than its field is offered whole, as far as the row
// allows from the field's column: a field that cut it would store the cut
// value on Enter alone.
int OfferedWidth(int width, int column, const std::string& offered);

// Where the field cannot grow (a pop-up box, a name field), a value wider
// than the field is offered cut: whether what came back is that cut offer
// left as it was, so the caller keeps the whole value.
bool LeftAsOfferedCut(const std::string& offered, const std::string& typed, size_t width);
