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

// The binding of a member of Record: a FieldRef that only a form, a store
// or a load on that record type takes, so a field of one record cannot be
// put into the form of another.
template <typename Record>
struct Field : FieldRef {
  constexpr Field() = default;
  constexpr explicit Field(FieldRef ref) : FieldRef(ref) {}
};

// The binding of Record::member; member may name an array element
// (longVars[1]).
#define VALE_FIELD(Record, member)                                         \
  Field<Record>{MakeFieldRef(offsetof(Record, member),                     \
                             static_cast<const std::remove_reference_t<    \
                                 decltype(std::declval<Record&>().member)>*>(nullptr))}

// The record a form without a record (a help or warning box) runs on.
struct NoRecord {};

// How a number typed into a field is read: as text (ParseNumber, commas and
// minus signs anywhere), or as InputNumber reads it (one number, anything
// else 0).
enum class NumberReading : uint8_t { Text, InputNumber };

// The operations on the bytes of a record, under the typed ones below.
namespace field_bytes {
std::string LoadText(const void* record, FieldRef field);
void StoreText(void* record, FieldRef field, std::string_view text);
int64_t LoadNumber(const void* record, FieldRef field);
int32_t ClampedNumber(const void* record, FieldRef field);
bool StoreNumber(void* record, FieldRef field, int64_t value);
bool StoreNumberText(void* record, FieldRef field, std::string_view typed);
bool StoreOfferedNumber(void* record, FieldRef field, std::string_view offered, std::string_view typed,
                        int width, NumberReading reading);
}  // namespace field_bytes

// The text of a Text field (clamped to its maximum, as PString reads it).
template <typename Record>
std::string LoadText(const Record& record, Field<Record> field) {
  return field_bytes::LoadText(&record, field);
}
// Stores a text cut to the field's maximum length.
template <typename Record>
void StoreText(Record& record, Field<Record> field, std::string_view text) {
  field_bytes::StoreText(&record, field, text);
}

// The value of a number field.
template <typename Record>
int64_t LoadNumber(const Record& record, Field<Record> field) {
  return field_bytes::LoadNumber(&record, field);
}
// The value as the 32-bit number fields offer it: an unsigned value beyond
// INT32_MAX as INT32_MAX. Offered and left as it is, it must not be stored
// back (the stored value stays whole).
template <typename Record>
int32_t ClampedNumber(const Record& record, Field<Record> field) {
  return field_bytes::ClampedNumber(&record, field);
}
// The one number store: a value that fits the field's width and sign is
// stored; one that does not is refused and the old value stays. Returns
// whether it was stored.
template <typename Record>
bool StoreNumber(Record& record, Field<Record> field, int64_t value) {
  return field_bytes::StoreNumber(&record, field, value);
}
// What the sysop typed as text: ParseNumber (commas dropped, anything
// unreadable is 0), then StoreNumber; a number beyond 32 bits is refused.
template <typename Record>
bool StoreNumberText(Record& record, Field<Record> field, std::string_view typed) {
  return field_bytes::StoreNumberText(&record, field, typed);
}

// The one rule for a number the sysop was offered in a field `width`
// columns wide: left as it was offered (whole, or the offer cut to the
// width), the stored value stays, so a value that the field cannot show
// whole or that does not read back (-2,147,483,648; an unsigned value
// offered as 2147483647) is never changed by Enter alone. Anything else is
// read, and stored when it fits the field; a number that does not fit, or
// lies beyond 32 bits, is refused with a notice (NumberTextFits) and the old
// value stays. Returns whether a value was stored.
template <typename Record>
bool StoreOfferedNumber(Record& record, Field<Record> field, std::string_view offered, std::string_view typed,
                        int width, NumberReading reading) {
  return field_bytes::StoreOfferedNumber(&record, field, offered, typed, width, reading);
}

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
