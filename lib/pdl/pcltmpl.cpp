/*
 * Interprets command templates in a single left-to-right pass and sends the resulting bytes either
 * to a stream or into a caller's array. Emit and Format choose the destination and then share Run,
 * which walks the template with cursor_. Each helper called from Run moves cursor_ behind what it
 * consumed, so the main loop can resume there. Output passes through PutByte, which also keeps the
 * count that the entry points answer. The first error sets failed_, which ends the loop; Run
 * clears it again along with the count and the value stack.
 */
#include "pdl/pcltmpl.h"

#include <cmath>

#include "pclxl/xlstream.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsArgumentLetter(char c) { return c >= 'A' && c <= 'H'; }

// Truncation toward zero of a single-precision value, held within the 32-bit range.
int32_t Truncate(float v) {
  // NaN is the one value unequal to itself. It can come from 0/0 in a template and becomes 0 here,
  // because casting it to an integer is undefined.
  if (!(v == v)) return 0;
  // As a float this constant is 2147483648, so the test catches the first value that no longer
  // fits. The largest float below it, 2147483520, still passes to the cast.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Decimal digits of a non-negative value, least significant first; answers their count.
int DecimalDigits(uint32_t v, char (&digits)[10]) {
  int n = 0;
  // The body runs before the test so that 0 yields one digit. Ten places are enough for the
  // largest input, 4294967295.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return n;
}

}  // namespace

int GPclTemplateInterpreter::HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

uint32_t GPclTemplateInterpreter::Emit() {
  stream_mode_ = true;
  out_ = nullptr;
  out_capacity_ = 0;
  Run();
  return length_;
}

std::optional<uint32_t> GPclTemplateInterpreter::Format(std::span<uint8_t> out) {
  stream_mode_ = false;
  out_ = out.data();
  out_capacity_ = static_cast<uint32_t>(out.size());
  Run();
  // The array belongs to the caller and may be gone after this call, so no pointer to it is kept
  // between runs.
  out_ = nullptr;
  out_capacity_ = 0;
  if (failed_) return std::nullopt;
  return length_;
}

void GPclTemplateInterpreter::PutByte(uint8_t byte) {
  if (stream_mode_) {
    XLStream* s = stream_;
    if (s != nullptr && s->error == 0) {
      // A full stream is flushed first to make room. The space is tested again afterwards because
      // a flush can leave none, and the byte is then dropped while length_ still grows.
      if (s->free <= 0) XLStreamFlush(s);
      if (s->free > 0) {
        *s->cursor++ = byte;
        --s->free;
        ++s->total;
      }
    }
  } else {
    if (length_ >= out_capacity_) {
      failed_ = true;
      return;
    }
    out_[length_] = byte;
  }
  ++length_;
}

bool GPclTemplateInterpreter::Push(float v) {
  if (depth_ >= kStackSize) {
    failed_ = true;
    return false;
  }
  stack_[depth_++] = v;
  return true;
}

bool GPclTemplateInterpreter::Pop(float& v) {
  if (depth_ <= 0) {
    failed_ = true;
    return false;
  }
  v = stack_[--depth_];
  return true;
}

void GPclTemplateInterpreter::Run() {
  length_ = 0;
  depth_ = 0;
  failed_ = false;
  cursor_ = template_;
  if (cursor_ == nullptr) return;
  while (*cursor_ != '\0' && !failed_) {
    const char c = *cursor_;
    if (c == '#') {
      // The test stops at the first NUL, so the second character is read only when the first
      // exists. With both present, "#1B" gives 1 * 16 + 11 = 27.
      if (cursor_[1] == '\0' || cursor_[2] == '\0') {
        failed_ = true;
        break;
      }
      PutByte(static_cast<uint8_t>(HexDigitValue(cursor_[1]) << 4 | HexDigitValue(cursor_[2])));
      cursor_ += 3;
      continue;
    }
    if (c != '%') {
      PutByte(static_cast<uint8_t>(c));
      ++cursor_;
      continue;
    }
    const char next = cursor_[1];
    switch (next) {
      case '%':
        PutByte('%');
        cursor_ += 2;
        break;
      case '0':
        PutByte(0);
        cursor_ += 2;
        break;
      case 'f':
        cursor_ += 2;
        EvaluateExpression();
        break;
      case 'i': {
        cursor_ += 2;
        const int32_t result = EvaluateExpression();
        // The expression has already printed its value if its format prints at all. A zero result
        // jumps behind the matching "%e"; any other result simply lets the loop run on into the
        // first branch.
        if (!failed_ && result == 0) SkipConditional('e');
        break;
      }
      // The loop meets "%e" only after running the first branch, since a false condition lands
      // behind it. The second branch is therefore skipped here.
      case 'e':
        cursor_ += 2;
        SkipConditional('E');
        break;
      case 'E':
        cursor_ += 2;
        break;
      case '\0':
        failed_ = true;
        break;
      default:
        ++cursor_;
        EmitOperand();
        break;
    }
  }
  // The next run starts from the template's first byte again.
  cursor_ = template_;
}

void GPclTemplateInterpreter::SkipConditional(char wanted) {
  int depth = 0;
  while (*cursor_ != '\0') {
    if (cursor_[0] == '%' && cursor_[1] != '\0') {
      const char n = cursor_[1];
      // A literal percent pair is consumed whole. Otherwise the second "%" of "%%e" would be read
      // as the start of a branch mark.
      if (n == '%') {
        cursor_ += 2;
        continue;
      }
      if (n == 'i') {
        ++depth;
        cursor_ += 2;
        continue;
      }
      // An inner "%E" closes its own level before the wanted letter is compared. While depth is
      // above 0, an inner "%e" is passed over too, so nested conditionals are skipped as a unit.
      if (n == 'E' && depth > 0) {
        --depth;
        cursor_ += 2;
        continue;
      }
      if (n == wanted && depth == 0) {
        cursor_ += 2;
        return;
      }
    }
    ++cursor_;
  }
}

// Operands are pushed as they are read and operators replace them by their result. With A = 150,
// "A 72*300/" pushes 150 and 72, makes 10800, pushes 300 and leaves 36. Characters with no
// meaning, such as the space, only separate numbers.
int32_t GPclTemplateInterpreter::EvaluateExpression() {
  while (!failed_) {
    const char c = *cursor_;
    if (c == '\0') {
      failed_ = true;
      return 0;
    }
    if (c == '%') break;
    if (IsArgumentLetter(c)) {
      Push(static_cast<float>(arguments_[c - 'A']));
      ++cursor_;
    } else if (IsDigit(c) || c == '.') {
      // All digits form one integer, divided by ten to the number of digits behind the point.
      uint64_t digits = 0;
      int behind = -1;
      bool any = false;
      while (IsDigit(*cursor_) || (*cursor_ == '.' && behind < 0)) {
        if (*cursor_ == '.') {
          behind = 0;
        } else {
          any = true;
          // The bound keeps the 64-bit accumulator from overflowing on a long run of digits. For
          // "2.54" it reaches 254 with behind at 2, and the division by 100 follows.
          if (digits < 1000000000000ULL) digits = digits * 10 + static_cast<uint64_t>(*cursor_ - '0');
          if (behind >= 0) ++behind;
        }
        ++cursor_;
      }
      if (!any) continue;
      float value = static_cast<float>(digits);
      if (behind > 0) {
        float divisor = 1.0f;
        for (int i = 0; i < behind; ++i) divisor *= 10.0f;
        value = value / divisor;
      }
      Push(value);
    } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '>' || c == '=' || c == '<') {
      ++cursor_;
      float b = 0.0f, a = 0.0f;
      // The right operand was pushed last and so comes off first; "A B-" means A minus B. Swapping
      // the two pops would reverse subtraction, division and both order comparisons.
      if (!Pop(b) || !Pop(a)) return 0;
      float r = 0.0f;
      switch (c) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        case '/': r = a / b; break;
        case '>': r = a > b ? 1.0f : 0.0f; break;
        case '=': r = a == b ? 1.0f : 0.0f; break;
        default: r = a < b ? 1.0f : 0.0f; break;
      }
      Push(r);
    } else if (c == '!' || c == 'i') {
      ++cursor_;
      float a = 0.0f;
      if (!Pop(a)) return 0;
      Push(c == '!' ? (a == 0.0f ? 1.0f : 0.0f) : std::trunc(a));
    } else {
      ++cursor_;
    }
  }
  if (failed_) return 0;
  // At the "%": the format letter, then (except for "s") its digit.
  const char format = cursor_[1];
  if (format == '\0') {
    failed_ = true;
    return 0;
  }
  float real = 0.0f;
  if (!Pop(real)) return 0;
  const int32_t value = Truncate(real);
  // Format "s" has no digit behind it, so the cursor moves two characters instead of three. It
  // suits conditions, where just the returned value matters.
  if (format == 's') {
    cursor_ += 2;
    return value;
  }
  const char digit = cursor_[2];
  if (digit == '\0') {
    failed_ = true;
    return 0;
  }
  cursor_ += 3;
  FormatNumber(value, real, format, digit);
  return value;
}

void GPclTemplateInterpreter::EmitOperand() {
  // The cursor is on the operand, behind its "%".
  int32_t value = 0;
  if (IsArgumentLetter(*cursor_)) {
    value = arguments_[*cursor_ - 'A'];
    ++cursor_;
  } else {
    int64_t n = 0;
    while (IsDigit(*cursor_)) {
      // Growth stops once the number reaches the 32-bit maximum, so the 64-bit product cannot
      // overflow; the line after the loop clamps the result. An operand without digits counts as
      // 0.
      if (n < 0x7FFFFFFF) n = n * 10 + (*cursor_ - '0');
      ++cursor_;
    }
    value = static_cast<int32_t>(n > 0x7FFFFFFF ? 0x7FFFFFFF : n);
  }
  if (cursor_[0] != '%' || cursor_[1] == '\0' || cursor_[2] == '\0') {
    failed_ = true;
    return;
  }
  const char format = cursor_[1];
  const char digit = cursor_[2];
  cursor_ += 3;
  // Direct operands are written as integers: decimal, big-endian or little-endian binary.
  FormatNumber(value, static_cast<float>(value), format == 'A' || format == 'I' ? format : 'H', digit);
}

void GPclTemplateInterpreter::FormatNumber(int32_t value, float real, char format, char digit) {
  char digits[10];
  const bool negative = value < 0;
  // Negating in unsigned arithmetic gives 2147483648 for the lowest 32-bit value, where a signed
  // negation would overflow.
  const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  switch (format) {
    case 'A': {
      if (digit < '0' || digit > '7') return;
      const int n = DecimalDigits(magnitude, digits);
      // The digit is a minimum width, not a limit: 42 with "4" prints 0042, while 12345 with "3"
      // is printed in full.
      const int width = digit - '0';
      const int used = n + (negative ? 1 : 0);
      for (int i = used; i < width; ++i) PutByte('0');
      if (negative) PutByte('-');
      for (int i = n - 1; i >= 0; --i) PutByte(static_cast<uint8_t>(digits[i]));
      return;
    }
    case 'F': {
      if (negative) PutByte('-');
      const int n = DecimalDigits(magnitude, digits);
      for (int i = n - 1; i >= 0; --i) PutByte(static_cast<uint8_t>(digits[i]));
      PutByte('.');
      // The fraction is taken from the single-precision difference, scaled without rounding it again.
      const float difference = std::fabs(real - static_cast<float>(value));
      uint32_t fraction = static_cast<uint32_t>(static_cast<double>(difference) * 10000.0);
      if (fraction > 9999) fraction = 9999;
      // At most four decimals exist, and a format character that is not a digit asks for none.
      // Decimals are cut, not rounded: 12.375 with "2" has the fraction 3750 and prints 12.37.
      const int wanted = IsDigit(digit) ? (digit - '0' > 4 ? 4 : digit - '0') : 0;
      const char four[4] = {static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                            static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)};
      for (int i = 0; i < wanted; ++i) PutByte(static_cast<uint8_t>(four[i]));
      return;
    }
    case 'G': {
      float scaled = real;
      // The digit is the number of binary fraction bits to keep, so 1.5 with "1" becomes 3 before
      // truncation.
      if (IsDigit(digit) && digit != '0') scaled = std::ldexp(real, digit - '0');
      const int32_t n = Truncate(scaled);
      // The sign moves into the lowest bit: 3 becomes 6 and -3 becomes 7. Base-64 digits then go
      // out lowest first, with the last one in a higher range that marks the end: 100 becomes 200
      // and is written as 71, 194.
      uint32_t v = n >= 0 ? 2u * static_cast<uint32_t>(n) : 2u * (0u - static_cast<uint32_t>(n)) + 1u;
      while (v >= 64) {
        PutByte(static_cast<uint8_t>(v % 64 + 63));
        v >>= 6;
      }
      PutByte(static_cast<uint8_t>(v + 191));
      return;
    }
    default: {
      int bytes = 0;
      switch (digit) {
        case '1': bytes = 1; break;
        case '2': bytes = 2; break;
        case '3': bytes = 3; break;
        case '0':
        case '4': bytes = 4; break;
        default: return;
      }
      const auto bits = static_cast<uint32_t>(value);
      // The value 300 in two bytes is 1, 44 for "I" and 44, 1 otherwise. Higher bytes that do not
      // fit the chosen size are dropped.
      if (format == 'I') {
        for (int i = bytes - 1; i >= 0; --i) PutByte(static_cast<uint8_t>(bits >> (8 * i)));
      } else {
        for (int i = 0; i < bytes; ++i) PutByte(static_cast<uint8_t>(bits >> (8 * i)));
      }
      return;
    }
  }
}
