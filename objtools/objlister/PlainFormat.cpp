#include "PlainFormat.h"

#include <cstdio>
#include <cstring>

namespace objlister {

namespace {

// Wider fields than this are left to the C library.
constexpr int kMaxWidth = 255;

struct Conversion {
  bool left = false;  // '-': pad on the right
  bool zero = false;  // '0': pad numbers with zeros
  int width = 0;
  int length = 0;  // 0, 1 for l, 2 for ll
  char kind = 0;   // d u x s c %
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the conversion after a '%' and moves text past it; false for one
// this formatter leaves to the C library.
bool read_conversion(const char*& text, Conversion& c) {
  c = Conversion();
  if (*text == '%') {
    c.kind = *text++;
    return true;
  }
  for (;; ++text) {
    if (*text == '-')
      c.left = true;
    else if (*text == '0')
      c.zero = true;
    else
      break;
  }
  while (is_digit(*text)) {
    c.width = c.width * 10 + (*text++ - '0');
    if (c.width > kMaxWidth) return false;
  }
  while (*text == 'l' && c.length < 2) {
    ++c.length;
    ++text;
  }
  switch (*text) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
      c.kind = *text == 'i' ? 'd' : *text;
      ++text;
      return true;
    case 's':
    case 'c':
      // A zero flag on a text is left to the C library, and so is a length.
      c.kind = *text++;
      return !c.zero && c.length == 0;
    default:
      return false;
  }
}

void put_field(std::string& out, const Conversion& c, char sign, const char* body, std::size_t size) {
  std::size_t length = size + (sign ? 1 : 0);
  std::size_t width = static_cast<std::size_t>(c.width);
  std::size_t padding = width > length ? width - length : 0;
  if (!c.left && !c.zero) out.append(padding, ' ');
  if (sign) out.push_back(sign);
  if (c.zero && !c.left) out.append(padding, '0');
  out.append(body, size);
  if (c.left) out.append(padding, ' ');
}

void put_number(std::string& out, const Conversion& c, bool negative, unsigned long long magnitude) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* begin = end;
  if (c.kind == 'x') {
    do {
      *--begin = "0123456789abcdef"[magnitude & 15];
      magnitude >>= 4;
    } while (magnitude);
  } else {
    do {
      *--begin = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
  }
  std::size_t size = static_cast<std::size_t>(end - begin);
  if (c.width == 0 && !negative)
    out.append(begin, size);
  else
    put_field(out, c, negative ? '-' : 0, begin, size);
}

void put_signed(std::string& out, const Conversion& c, long long value) {
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  put_number(out, c, value < 0, value < 0 ? 0ull - magnitude : magnitude);
}

// Formats what read_conversion handles; false, with part of the text
// appended, at the first conversion it does not.
bool append_handled(std::string& out, const char* format, va_list args) {
  const char* text = format;
  Conversion c;
  for (const char* p = std::strchr(text, '%'); p; p = std::strchr(text, '%')) {
    out.append(text, static_cast<std::size_t>(p - text));
    text = p + 1;
    if (!read_conversion(text, c)) return false;
    switch (c.kind) {
      case '%':
        out.push_back('%');
        break;
      case 'd':
        put_signed(out, c,
                   c.length == 0   ? va_arg(args, int)
                   : c.length == 1 ? va_arg(args, long)
                                   : va_arg(args, long long));
        break;
      case 'u':
      case 'x':
        put_number(out, c, false,
                   c.length == 0   ? va_arg(args, unsigned)
                   : c.length == 1 ? va_arg(args, unsigned long)
                                   : va_arg(args, unsigned long long));
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        if (c.width == 0)
          out.append(s);
        else
          put_field(out, c, 0, s, std::strlen(s));
        break;
      }
      case 'c': {
        char ch = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
        put_field(out, c, 0, &ch, 1);
        break;
      }
    }
  }
  out.append(text);
  return true;
}

void append_by_c_library(std::string& out, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (size <= 0) return;
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(size) + 1);
  std::vsnprintf(&out[start], static_cast<std::size_t>(size) + 1, format, args);
  out.resize(start + static_cast<std::size_t>(size));
}

}  // namespace

void append_printf(std::string& out, const char* format, va_list args) {
  std::size_t start = out.size();
  va_list again;
  va_copy(again, args);
  if (!append_handled(out, format, args)) {
    out.resize(start);
    append_by_c_library(out, format, again);
  }
  va_end(again);
}

}  // namespace objlister
