#pragma once
// GPclTemplateInterpreter: the small template language through which the PCL 5e back-end writes every
// command that carries a value.
//
// A template is a NUL-terminated byte string. "#hh" is one byte given by two hex digits, "%%" a "%",
// "%0" a zero byte, "%f<expr>%<format><digit>" an expression in reverse Polish notation over the
// arguments A to H printed in a number format, "%i<expr>%<format>...%e...%E" a conditional, and every
// other byte stands for itself. Number formats: A decimal, F fixed point, G the base-64 number of the
// QX-GL/2 polyline encoding, I big-endian binary, any other letter little-endian binary, s nothing.
//
// Arithmetic is done in single precision: every stored value is a float, so each operation's result is
// rounded to single precision before the next one uses it.
//
// Output goes either to an XL stream (stream mode; a byte is dropped, but still counted, once the
// stream has recorded an error) or into a caller's byte array of a given size (buffer mode). A run
// fails when it would write past the caller's array, when the value stack would grow beyond its 100
// entries or an empty stack is popped, or when the template ends inside an operand; nothing more of that
// run is written.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

struct XLStream;

class GPclTemplateInterpreter {
 public:
  static constexpr int kStackSize = 100;
  static constexpr int kArgumentCount = 8;

  GPclTemplateInterpreter() = default;
  explicit GPclTemplateInterpreter(XLStream* stream) : stream_(stream) {}

  void SetStream(XLStream* stream) { stream_ = stream; }
  XLStream* GetStream() const { return stream_; }

  // Argument 0 is A, 7 is H. The others keep their values.
  void SetArgument(int index, int32_t value) {
    if (index >= 0 && index < kArgumentCount) arguments_[index] = value;
  }
  int32_t GetArgument(int index) const { return index >= 0 && index < kArgumentCount ? arguments_[index] : 0; }
  // Sets A, B, ... from the values given, in order.
  void SetArguments(std::initializer_list<int32_t> values) {
    int i = 0;
    for (int32_t v : values) SetArgument(i++, v);
  }

  // The template that the next run runs; the string must outlive the runs.
  void Select(const char* text) { template_ = text; }

  // Runs the template into the stream; answers the number of bytes the run produced (dropped bytes
  // included). A failed run answers what it produced before it failed; LastRunFailed says so.
  uint32_t Emit();
  // Runs the template into the array; answers the number of bytes written, or nothing when the run
  // failed (the array may then hold part of the command).
  std::optional<uint32_t> Format(std::span<uint8_t> out);
  bool LastRunFailed() const { return failed_; }

  // Selects, sets the arguments and emits in one call.
  uint32_t Emit(const char* text, std::initializer_list<int32_t> values) {
    Select(text);
    SetArguments(values);
    return Emit();
  }

  // The value of one hex digit character; 0 for any other character.
  static int HexDigitValue(char c);

 private:
  void Run();
  void PutByte(uint8_t byte);
  // Writes the value in the format; false when the run must fail.
  void FormatNumber(int32_t value, float real, char format, char digit);
  // Reads an expression from the current position up to its closing "%", its format and digit, prints
  // the result, and answers its integer value. Sets failed_ on a malformed expression.
  int32_t EvaluateExpression();
  // A direct operand after "%": an argument letter or a number, its own closing "%", a format and a
  // digit.
  void EmitOperand();
  // Moves behind the "%" + wanted letter that closes the current level (or to the NUL).
  void SkipConditional(char wanted);
  bool Push(float v);
  bool Pop(float& v);

  const char* template_ = nullptr;
  const char* cursor_ = nullptr;
  XLStream* stream_ = nullptr;
  uint8_t* out_ = nullptr;
  uint32_t out_capacity_ = 0;
  uint32_t length_ = 0;
  bool stream_mode_ = true;
  bool failed_ = false;
  int32_t arguments_[kArgumentCount] = {};
  float stack_[kStackSize] = {};
  int32_t depth_ = 0;
};
