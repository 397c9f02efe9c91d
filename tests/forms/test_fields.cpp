/*
 * Checks how numbers and texts are read from and written to packed binary records through typed
 * field bindings. Sample gathers the field kinds under test, and VALE_FIELD turns a member into
 * its offset, type and maximum length, some of which is proved at compile time. The tests fill a
 * record with known bytes, store through a binding, then look at the result, the field and the
 * bytes around it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "forms/fields.h"

namespace {

#pragma pack(push, 1)
struct Sample {
  Byte lead;
  PString<5> name;
  Int8 s8;
  Byte u8;
  Int16 s16;
  LittleEndian<uint16_t> u16;
  Int32 s32;
  LittleEndian<uint32_t> u32;
  Int32 vars[3];
};
#pragma pack(pop)

static_assert(VALE_FIELD(Sample, name).offset == 1);
static_assert(VALE_FIELD(Sample, name).maxLength == 5);
// An array element binds like a plain member: two Int32 of 4 bytes come before vars[2], hence the
// 8, and its type is that of one element.
static_assert(VALE_FIELD(Sample, vars[2]).offset == offsetof(Sample, vars) + 8);
static_assert(VALE_FIELD(Sample, vars[2]).type == FieldType::S32);

// A binding is typed by its record: loads and stores on another record do
// not compile.
template <typename Record, typename FieldOf>
concept LoadsFrom = requires(Record& record, Field<FieldOf> field) { LoadNumber(record, field); };
static_assert(LoadsFrom<Sample, Sample>);
static_assert(!LoadsFrom<NoRecord, Sample>);

TEST(FieldBinding, NumberStoreRefusesWhatDoesNotFitAndKeepsTheOldValue) {
  struct {
    Field<Sample> field;
    int64_t value;
    bool stored;
  } cases[] = {
      {VALE_FIELD(Sample, s8), -128, true},     {VALE_FIELD(Sample, s8), 127, true},
      {VALE_FIELD(Sample, s8), 128, false},     {VALE_FIELD(Sample, s8), -129, false},
      {VALE_FIELD(Sample, u8), 255, true},      {VALE_FIELD(Sample, u8), 256, false},
      {VALE_FIELD(Sample, u8), -1, false},      {VALE_FIELD(Sample, s16), -32768, true},
      {VALE_FIELD(Sample, s16), 32768, false},  {VALE_FIELD(Sample, u16), 65535, true},
      {VALE_FIELD(Sample, u16), -1, false},     {VALE_FIELD(Sample, s32), INT32_MIN, true},
      {VALE_FIELD(Sample, s32), 2147483648LL, false},
      {VALE_FIELD(Sample, u32), 4294967295LL, true},
      {VALE_FIELD(Sample, u32), -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.field.offset << " value " << c.value);
    Sample r;
    // The fill is not zero, so a refused store that cleared the field would show: s8 starts as -85
    // here, not 0.
    std::memset(&r, 0xAB, sizeof r);
    Sample before = r;
    int64_t old = LoadNumber(r, c.field);
    EXPECT_EQ(StoreNumber(r, c.field, c.value), c.stored);
    EXPECT_EQ(LoadNumber(r, c.field), c.stored ? c.value : old);
    // Nothing outside the field changes.
    for (size_t i = 0; i < sizeof r; ++i) {
      // The width must be exact. Too small, and the store's own bytes count as damage; too large,
      // and a spill into the next field goes unseen.
      size_t size = c.field.type == FieldType::S8 || c.field.type == FieldType::U8     ? 1
                    : c.field.type == FieldType::S16 || c.field.type == FieldType::U16 ? 2
                                                                                      : 4;
      bool inField = i >= c.field.offset && i < c.field.offset + size;
      if (!inField) { EXPECT_EQ(reinterpret_cast<uint8_t*>(&r)[i], reinterpret_cast<uint8_t*>(&before)[i]) << i; }
    }
  }
}

TEST(FieldBinding, TypedNumbersGoThroughParseNumber) {
  Sample r{};
  EXPECT_TRUE(StoreNumberText(r, VALE_FIELD(Sample, s32), "1,234,567"));
  EXPECT_EQ(r.s32.get(), 1234567);
  EXPECT_TRUE(StoreNumberText(r, VALE_FIELD(Sample, s32), "junk"));  // unreadable is 0
  EXPECT_EQ(r.s32.get(), 0);
  r.s16.set(7);
  EXPECT_FALSE(StoreNumberText(r, VALE_FIELD(Sample, s16), "40000"));
  EXPECT_EQ(r.s16.get(), 7);
  // A number beyond 32 bits fits no field: refused, where ParseNumber gives 0.
  r.s32.set(5);
  // The 5 set before tells a refusal from a stored 0. The last text is hexadecimal and needs more
  // than 32 bits. The text form also refuses -2,147,483,648, although StoreNumber accepts
  // INT32_MIN for this same field.
  for (const char* beyond : {"99,999,999,999", "3000000000", "-2,147,483,648", "$123456789"}) {
    EXPECT_FALSE(StoreNumberText(r, VALE_FIELD(Sample, s32), beyond)) << beyond;
    EXPECT_EQ(r.s32.get(), 5) << beyond;
  }
  // A real zero is still stored, so a result of 0 alone must not be taken as a sign of overflow.
  EXPECT_TRUE(StoreNumberText(r, VALE_FIELD(Sample, s32), "0,000"));
  EXPECT_EQ(r.s32.get(), 0);
  EXPECT_EQ(FormatNumber(4000000000LL, NumberFormat::Commas), "4,000,000,000");
  EXPECT_EQ(FormatNumber(-1500, NumberFormat::Commas), "-1,500");
  EXPECT_EQ(FormatNumber(-1500, NumberFormat::Int), "-1500");
}

TEST(FieldBinding, TextIsCutToItsMaximumAndTheBytesBeyondStay) {
  Sample r;
  std::memset(&r, 'z', sizeof r);
  r.name.length = 200;  // damaged: clamped when read
  EXPECT_EQ(LoadText(r, VALE_FIELD(Sample, name)), "zzzzz");
  StoreText(r, VALE_FIELD(Sample, name), "ab");
  EXPECT_EQ(r.name.length, 2);
  // The shorter text replaces two characters and the length; the three old z remain in the record.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.name.chars), 5), "abzzz");
  StoreText(r, VALE_FIELD(Sample, name), "abcdefgh");
  EXPECT_EQ(LoadText(r, VALE_FIELD(Sample, name)), "abcde");
  // s8 lies directly behind name, so it would be the first byte hit if the eight characters were
  // not cut to five.
  EXPECT_EQ(r.s8, 'z');
}

}  // namespace
