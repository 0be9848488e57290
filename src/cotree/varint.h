// LEB128 varints: the numbers of packed co-trees and of the messages that
// carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zelko {

inline void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v) | 0x80);
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

inline uint64_t Zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
inline int64_t Unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

inline void PutSigned(std::vector<uint8_t>& out, int64_t v) { PutVarint(out, Zigzag(v)); }

inline void PutBytes(std::vector<uint8_t>& out, std::string_view s) {
  PutVarint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

// Reads from a span; any read past its end, or a varint longer than ten
// bytes, sets bad and gives 0.
struct VarintReader {
  const uint8_t* p;
  const uint8_t* end;
  bool bad = false;

  explicit VarintReader(std::span<const uint8_t> in) : p(in.data()), end(in.data() + in.size()) {}

  uint64_t get() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p == end) break;
      uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    bad = true;
    return 0;
  }
  int64_t getSigned() { return Unzigzag(get()); }
  // A count of items that each take at least one more byte.
  uint64_t count() {
    uint64_t n = get();
    if (n > left()) {
      bad = true;
      return 0;
    }
    return n;
  }
  std::span<const uint8_t> bytes() {
    uint64_t n = count();
    std::span<const uint8_t> s(p, static_cast<size_t>(n));
    p += n;
    return s;
  }
  size_t left() const { return static_cast<size_t>(end - p); }
};

}  // namespace zelko
