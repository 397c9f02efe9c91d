#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// Field types of the game's on-disk records. Records are packed structs of
// these types, read and written as raw bytes, so that reserved bytes and the
// bytes after a string's length travel untouched.

#pragma pack(push, 1)

// Little-endian integer stored as bytes (no alignment, no host order).
template <typename T>
struct LittleEndian {
  uint8_t bytes[sizeof(T)];
  T get() const {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= U(bytes[i]) << (8 * i);
    return T(v);
  }
  void set(T value) {
    using U = std::make_unsigned_t<T>;
    U v = U(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(v >> (8 * i));
  }
};
using Int16 = LittleEndian<int16_t>;
using Int32 = LittleEndian<int32_t>;
using Int8 = int8_t;
using Byte = uint8_t;

// A text field of maximum length N: a length byte and N character bytes.
// A length above N (a damaged file) is clamped when read. Setting a text
// writes its bytes and the length; the bytes beyond it are left as they were,
// as the game's own runtime does.
template <int N>
struct PString {
  uint8_t length;
  uint8_t chars[N];
  std::string get() const {
    int n = length > N ? N : length;
    return std::string(reinterpret_cast<const char*>(chars), size_t(n));
  }
  void set(std::string_view s) {
    size_t n = s.size() > size_t(N) ? size_t(N) : s.size();
    std::memcpy(chars, s.data(), n);
    length = uint8_t(n);
  }
};

#pragma pack(pop)

static_assert(sizeof(Int16) == 2 && sizeof(Int32) == 4);
static_assert(sizeof(PString<25>) == 26);
