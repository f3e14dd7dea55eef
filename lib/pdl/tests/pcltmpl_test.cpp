// The command-template interpreter: the language's examples, the number formats, conditionals, the
// limits of the value stack and of a caller's array, and the stream mode with its dropped bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pclxl/xlstream.h"
#include "pdl/pcltmpl.h"

namespace {

// Checks the template interpreter through its two kinds of run: Format writes into a caller's
// array and answers the byte count or nothing, while Emit sends the expansion through a stream. A
// template is selected first, its arguments are set next and the run comes last; both stay in
// place for a further run. The table of examples goes through one helper that takes a fresh
// interpreter per row. The failure and stream tests build their own, since their results hang on
// the array's size or on the state of the stream.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A failed run is reported without stopping the table and gives an empty vector, so the row that
// expects no bytes still has to succeed. A row may write at most 256 bytes.
std::vector<uint8_t> Expand(const char* text, const std::vector<int32_t>& args) {
  GPclTemplateInterpreter interpreter;
  interpreter.Select(text);
  for (size_t i = 0; i < args.size(); ++i) interpreter.SetArgument(static_cast<int>(i), args[i]);
  uint8_t out[256];
  const std::optional<uint32_t> n = interpreter.Format(out);
  EXPECT_TRUE(n.has_value()) << text;
  return n ? std::vector<uint8_t>(out, out + *n) : std::vector<uint8_t>();
}

struct Case {
  const char* text;
  std::vector<int32_t> args;
  std::vector<uint8_t> expected;
};

TEST(PclTemplateInterpreter, WritesTheLanguagesExamples) {
  // In the row for 1037, 25/2 + 1037 = 1049.5, / 25 = 41.98, cut to 41, * 25 / 100 = 10.25:
  // rounding to a multiple of 25. The %G rows double the magnitude, put the sign in the lowest bit
  // and write base-64 digits, lowest first, counted from 63, the last one from 191. So -32 becomes
  // 65, digits 1 and 1, written 64 and 192; 100 becomes 200, digits 8 and 3, written 71 and 194.
  const Case cases[] = {
      {"#1B&l%fA%A0O", {1}, Bytes({27, '&', 'l', '1', 'O'})},
      {"PW%fA24/1 1000/+%F3", {24}, Bytes("PW1.001")},
      {"PW%fA24/1 1000/+%F3", {12}, Bytes("PW0.500")},
      {"%f25 2/A+25/i25*100/%F2", {1037}, Bytes("10.25")},
      {"%fA%G0", {0}, Bytes({191})},
      {"%fA%G0", {-32}, Bytes({64, 192})},
      {"%fA%G0", {5}, Bytes({201})},
      {"%fA%G0", {-1}, Bytes({194})},
      {"%fA%G0", {100}, Bytes({71, 194})},
      {"%fA%I2", {300}, Bytes({1, 44})},
      {"%fA%H1", {300}, Bytes({44})},
      {"%fA%H2", {300}, Bytes({44, 1})},
      {"%fA%I4", {0x01020304}, Bytes({1, 2, 3, 4})},
      {"%fA%H3", {0x01020304}, Bytes({4, 3, 2})},
      {"%fA%H9", {300}, Bytes("")},
      {"#1B%%0A", {}, Bytes({27, '%', '0', 'A'})},
      {"a%0b", {}, Bytes({'a', 0, 'b'})},
      {"#1b#Zz", {}, Bytes({27, 0})},
      // Decimal: padding, negative values, digits that write nothing.
      {"%fA%A0", {-42}, Bytes("-42")},
      {"%fA%A4", {42}, Bytes("0042")},
      {"%fA%A4", {-5}, Bytes("00-5")},
      {"%fA%A1", {12345}, Bytes("12345")},
      {"x%fA%A8y", {7}, Bytes("xy")},
      // Fixed point: digits behind the point, at most four.
      {"%fA2/%F3", {5}, Bytes("2.500")},
      {"%fA4/%F7", {1}, Bytes("0.2500")},
      {"%fA%F1", {1}, Bytes("1.0")},
      {"%fA2/%F0", {5}, Bytes("2.")},
      {"%fA2/%F2", {-5}, Bytes("-2.50")},
      // Comparisons, negation, truncation.
      {"%fAB>%A0%fAB=%A0%fAB<%A0", {3, 2}, Bytes("100")},
      {"%fA!%A0%fB!%A0", {0, 9}, Bytes("10")},
      {"%fA3/i%A0", {-10}, Bytes("-3")},
      // Direct operands.
      {"%A%I2", {300}, Bytes({1, 44})},
      {"%12%A0", {}, Bytes("12")},
      {"%B%H1", {0, 65}, Bytes("A")},
      // Conditionals.
      {"%iA%s yes%e no%E.", {1}, Bytes(" yes.")},
      {"%iA%s yes%e no%E.", {0}, Bytes(" no.")},
      {"%iA%s%iB%sab%ecd%E%eef%E!", {1, 0}, Bytes("cd!")},
      {"%iA%s%iB%sab%ecd%E%eef%E!", {0, 1}, Bytes("ef!")},
      {"%iA%s100%%%e-%E", {1}, Bytes("100%")},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text, c.args), c.expected) << c.text;
}

TEST(PclTemplateInterpreter, RunsTheSameTemplateTwiceWithoutSelectingItAgain) {
  GPclTemplateInterpreter interpreter;
  interpreter.Select("#1B*p%fA%A0x%fB%A0Y");
  interpreter.SetArguments({10, 20});
  uint8_t first[32], second[32];
  const auto a = interpreter.Format(first);
  // The second run must start at the beginning of the template again and find both arguments still
  // set.
  const auto b = interpreter.Format(second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(std::string(first, first + *a), "\x1b*p10x20Y");
  EXPECT_EQ(std::string(second, second + *b), "\x1b*p10x20Y");
}

TEST(PclTemplateInterpreter, FailsTheRunOnAStackOverflowAnEmptyPopOrAFullArray) {
  std::string deep = "%f";
  for (int i = 0; i < 101; ++i) deep += "1 ";
  deep += "%A0";
  std::string full = "%f";
  for (int i = 0; i < 100; ++i) full += "1 ";
  // 99 additions bring the 100 values down to one, which leaves %A0 a single value to pop.
  for (int i = 0; i < 99; ++i) full += "+";
  full += "%A0";
  const struct {
    std::string text;
    bool fails;
  } cases[] = {
      {deep, true},            // a 101st value
      {full, false},           // exactly 100 values
      {"ab%f+%A0cd", true},    // pops of an empty stack
      {"ab%f%A0cd", true},     // an empty expression
      {"%fA", true},           // no closing "%"
      {"%fA%F", true},         // no digit
      {"#1", true},            // a cut "#hh"
  };
  for (const auto& c : cases) {
    GPclTemplateInterpreter interpreter;
    interpreter.Select(c.text.c_str());
    uint8_t out[64];
    EXPECT_EQ(!interpreter.Format(out).has_value(), c.fails) << c.text;
  }
  GPclTemplateInterpreter interpreter;
  interpreter.Select("#1B&l%fA%A0O");
  interpreter.SetArgument(0, 12345);
  // ESC & l, five digits and O make 9 bytes, so this array is one too short. The same interpreter
  // then succeeds with 9, which shows that a failed run does not spoil the next.
  uint8_t small[8];
  EXPECT_FALSE(interpreter.Format(small).has_value());
  uint8_t exact[9];
  EXPECT_EQ(interpreter.Format(exact), std::optional<uint32_t>(9));
}

class Collector : public XLStreamSink {
 public:
  int32_t Flush(XLStream*, uint32_t, uint8_t* buffer, int32_t count) override {
    bytes.insert(bytes.end(), buffer, buffer + count);
    ++calls;
    return 0;
  }
  std::vector<uint8_t> bytes;
  int calls = 0;
};

TEST(PclTemplateInterpreter, StreamModeFillsTheBufferAndHandsItOnWhenFull) {
  Collector sink;
  // The output is 3 + 4 + 1 + 4 + 1 = 13 bytes against a buffer of 8: the sink gets 8 when the
  // buffer fills and the other 5 at the explicit flush, hence two calls.
  XLStreamPtr stream(XLStreamCreate(8, &sink, 0));
  GPclTemplateInterpreter interpreter(stream.get());
  interpreter.Select("#1B*p%fA%A0x%fB%A0Y");
  interpreter.SetArguments({1234, 5678});
  EXPECT_EQ(interpreter.Emit(), 13u);
  XLStreamFlush(stream.get());
  EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), "\x1b*p1234x5678Y");
  EXPECT_EQ(sink.calls, 2);
  // A stream that recorded an error drops the bytes, which still count.
  stream->error = XLErrFlushFailed;
  // Emptied so that bytes found below could come from the second run only.
  sink.bytes.clear();
  EXPECT_EQ(interpreter.Emit(), 13u);
  XLStreamFlush(stream.get());
  EXPECT_TRUE(sink.bytes.empty());
}

}  // namespace
