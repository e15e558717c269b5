// Little-endian values of the binary database and profile files, and a reader
// of their framed records that names the file and record of any fault.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace trv {

inline void put_le_i32(std::string& b, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int j = 0; j < 4; ++j) b.push_back(static_cast<char>((u >> (8 * j)) & 0xFFu));
}
inline void put_le_r32(std::string& b, float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  put_le_i32(b, static_cast<int32_t>(u));
}
inline void put_le_r64(std::string& b, double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  for (int j = 0; j < 8; ++j) b.push_back(static_cast<char>((u >> (8 * j)) & 0xFFu));
}
inline int32_t get_le_i32(const char* p) {
  uint32_t u = 0;
  for (int j = 3; j >= 0; --j) u = (u << 8) | static_cast<uint8_t>(p[j]);
  return static_cast<int32_t>(u);
}
inline float get_le_r32(const char* p) {
  const uint32_t u = static_cast<uint32_t>(get_le_i32(p));
  float x;
  std::memcpy(&x, &u, 4);
  return x;
}
inline double get_le_r64(const char* p) {
  uint64_t u = 0;
  for (int j = 7; j >= 0; --j) u = (u << 8) | static_cast<uint8_t>(p[j]);
  double x;
  std::memcpy(&x, &u, 8);
  return x;
}

// Reads the framed records of one file in order.
struct BinaryReader {
  int unit = 0;
  std::string file, routine;
  int compressed = 0;
  int record = 0;      // number of the last record read
  int status = 0;      // of the last `next`: 0, -1 end of file, 1 broken frame, 2 wrong length
  std::string rec;     // the last record read
  long long size = -1; // bytes of the file (-1 when unknown)
  // Opens the file (status "OLD", unformatted).  0, or 1 after the opener's message.
  int open(int u, std::string_view name, std::string_view routine_name);
  // Reads the next record; with `expect` given, its length must be that.
  int next(size_t expect = SIZE_MAX);
  int32_t i32(size_t k) const { return get_le_i32(rec.data() + 4 * k); }
  // Whether `count` items of at least `bytes_each` bytes and `extra` more
  // bytes fit in the file: a header's counts are checked by it before they
  // size anything.
  bool holds(long long count, long long bytes_each, long long extra = 0) const;
  // Message 270 naming the file, the record and what was being read; closes
  // the file; returns 1.
  int fail(std::string_view what);
  void close();
};

}  // namespace trv
