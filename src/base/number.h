// Integers as text and text as integers: the one formatter and the one
// decimal parser every layer uses.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelko {

// Appends v in decimal; no allocation besides the string's own growth.
inline void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// An optional sign and decimal digits, the whole of `s`, within the signed
// 64-bit range. On failure `out` is left alone.
bool ParseDecimalInt64(std::string_view s, int64_t& out);

}  // namespace zelko
