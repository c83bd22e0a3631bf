#include "PlainFormat.h"

#include <cstring>

namespace objlister {

namespace {

// Wider fields than this are left to vfprintf.
constexpr int kMaxWidth = 255;

struct Conversion {
  bool left = false;   // '-': pad on the right
  bool zero = false;   // '0': pad numbers with zeros
  int width = 0;
  int length = 0;      // 0, 1 for l, 2 for ll
  char kind = 0;       // d u x s c %
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the conversion after a '%' and moves text past it; false for one
// this formatter leaves to vfprintf.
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
      c.kind = *text++ == 'i' ? 'd' : text[-1];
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

bool all_handled(const char* format) {
  Conversion c;
  for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
    ++p;
    if (!read_conversion(p, c)) return false;
  }
  return true;
}

// The bytes of one call, gathered to go to the stream in few writes.
class Gather {
 public:
  explicit Gather(std::FILE* out) : m_out(out) {}
  ~Gather() { flush(); }
  Gather(const Gather&) = delete;
  Gather& operator=(const Gather&) = delete;

  void put(const char* bytes, std::size_t size) {
    if (size > sizeof m_bytes - m_size) {
      flush();
      if (size > sizeof m_bytes) {
        std::fwrite(bytes, 1, size, m_out);
        return;
      }
    }
    std::memcpy(m_bytes + m_size, bytes, size);
    m_size += size;
  }

  void fill(char c, int count) {
    for (; count > 0; --count) put(&c, 1);
  }

 private:
  void flush() {
    if (m_size) std::fwrite(m_bytes, 1, m_size, m_out);
    m_size = 0;
  }

  std::FILE* m_out;
  char m_bytes[1024];
  std::size_t m_size = 0;
};

void put_field(Gather& out, const Conversion& c, const char* sign, const char* body, std::size_t size) {
  int length = static_cast<int>(size + std::strlen(sign));
  int padding = c.width > length ? c.width - length : 0;
  if (c.left) {
    out.put(sign, std::strlen(sign));
    out.put(body, size);
    out.fill(' ', padding);
  } else if (c.zero) {
    out.put(sign, std::strlen(sign));
    out.fill('0', padding);
    out.put(body, size);
  } else {
    out.fill(' ', padding);
    out.put(sign, std::strlen(sign));
    out.put(body, size);
  }
}

void put_number(Gather& out, const Conversion& c, bool negative, unsigned long long magnitude) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* begin = end;
  unsigned base = c.kind == 'x' ? 16 : 10;
  do {
    *--begin = "0123456789abcdef"[magnitude % base];
    magnitude /= base;
  } while (magnitude);
  put_field(out, c, negative ? "-" : "", begin, static_cast<std::size_t>(end - begin));
}

void put_signed(Gather& out, const Conversion& c, long long value) {
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  put_number(out, c, value < 0, value < 0 ? 0ull - magnitude : magnitude);
}

void format_handled(std::FILE* stream, const char* format, va_list args) {
  Gather out(stream);
  const char* text = format;
  Conversion c;
  for (const char* p = std::strchr(text, '%'); p; p = std::strchr(text, '%')) {
    out.put(text, static_cast<std::size_t>(p - text));
    text = p + 1;
    read_conversion(text, c);
    switch (c.kind) {
      case '%':
        out.put("%", 1);
        break;
      case 'd':
        put_signed(out, c, c.length == 0 ? va_arg(args, int) : c.length == 1 ? va_arg(args, long) : va_arg(args, long long));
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
        put_field(out, c, "", s, std::strlen(s));
        break;
      }
      case 'c': {
        char ch = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
        put_field(out, c, "", &ch, 1);
        break;
      }
    }
  }
  out.put(text, std::strlen(text));
}

}  // namespace

void plain_vprintf(std::FILE* out, const char* format, va_list args) {
  if (all_handled(format))
    format_handled(out, format, args);
  else
    std::vfprintf(out, format, args);
}

}  // namespace objlister
