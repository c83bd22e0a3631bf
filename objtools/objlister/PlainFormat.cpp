#include "PlainFormat.h"

#include <cstdio>

namespace objlister {

void TextBuffer::grow(std::size_t count) {
  std::size_t capacity = m_capacity ? m_capacity : 256;
  while (capacity - m_size < count) capacity *= 2;
  std::unique_ptr<char[]> bytes(new char[capacity]);
  if (m_size) std::memcpy(bytes.get(), m_bytes.get(), m_size);
  m_bytes = std::move(bytes);
  m_capacity = capacity;
}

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

void fill(TextBuffer& out, char c, std::size_t count) {
  if (count) std::memset(out.extend(count), c, count);
}

void put_field(TextBuffer& out, const Conversion& c, char sign, const char* body, std::size_t size) {
  std::size_t length = size + (sign ? 1 : 0);
  std::size_t width = static_cast<std::size_t>(c.width);
  std::size_t padding = width > length ? width - length : 0;
  if (!c.left && !c.zero) fill(out, ' ', padding);
  if (sign) out.append(sign);
  if (c.zero && !c.left) fill(out, '0', padding);
  out.append(body, size);
  if (c.left) fill(out, ' ', padding);
}

// The digits of magnitude, ending at end; where they begin.
char* decimal_digits(unsigned long long magnitude, char* end) {
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  return end;
}

char* hex_digits(unsigned long long magnitude, char* end) {
  do {
    *--end = "0123456789abcdef"[magnitude & 15];
    magnitude >>= 4;
  } while (magnitude);
  return end;
}

void put_number(TextBuffer& out, const Conversion& c, bool negative, unsigned long long magnitude) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* begin = c.kind == 'x' ? hex_digits(magnitude, end) : decimal_digits(magnitude, end);
  std::size_t size = static_cast<std::size_t>(end - begin);
  if (c.width == 0 && !negative)
    out.append(begin, size);
  else
    put_field(out, c, negative ? '-' : 0, begin, size);
}

void put_signed(TextBuffer& out, const Conversion& c, long long value) {
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  put_number(out, c, value < 0, value < 0 ? 0ull - magnitude : magnitude);
}

void put_text(TextBuffer& out, const char* text) {
  if (!text) text = "(null)";
  out.append(text, std::strlen(text));
}

// Formats what read_conversion handles; false, with part of the text
// appended, at the first conversion it does not.
bool append_handled(TextBuffer& out, const char* format, va_list args) {
  const char* text = format;
  Conversion c;
  for (;;) {
    const char* p = strchrnul(text, '%');
    out.append(text, static_cast<std::size_t>(p - text));
    if (!*p) return true;
    text = p + 1;
    // The plain %s, %d and %x of most lines first.
    switch (*text) {
      case 's':
        ++text;
        put_text(out, va_arg(args, const char*));
        continue;
      case 'd': {
        ++text;
        int value = va_arg(args, int);
        char digits[16];
        char* end = digits + sizeof digits;
        char* begin = decimal_digits(value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value), end);
        if (value < 0) *--begin = '-';
        out.append(begin, static_cast<std::size_t>(end - begin));
        continue;
      }
      case 'x': {
        ++text;
        char digits[16];
        char* end = digits + sizeof digits;
        char* begin = hex_digits(va_arg(args, unsigned), end);
        out.append(begin, static_cast<std::size_t>(end - begin));
        continue;
      }
      default:
        break;
    }
    if (!read_conversion(text, c)) return false;
    switch (c.kind) {
      case '%':
        out.append('%');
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
}

void append_by_c_library(TextBuffer& out, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (size <= 0) return;
  std::size_t count = static_cast<std::size_t>(size);
  // vsnprintf ends the text with a 0 byte; it is written and dropped.
  char* at = out.extend(count + 1);
  std::vsnprintf(at, count + 1, format, args);
  out.truncate(out.size() - 1);
}

}  // namespace

void append_printf(TextBuffer& out, const char* format, va_list args) {
  std::size_t start = out.size();
  va_list again;
  va_copy(again, args);
  if (!append_handled(out, format, args)) {
    out.truncate(start);
    append_by_c_library(out, format, again);
  }
  va_end(again);
}

}  // namespace objlister
