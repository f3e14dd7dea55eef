/*
 * Reads a text file of named values and, when a registered window message asks for it, writes them
 * into a printer's data. ParseAgentAnswers cuts the text into lines and hands each to ParseLine,
 * which picks the reader for the stated type. The resulting list goes to an AgentWindow, whose
 * constructor creates the window and routes the message to OnMessage. There the printer is opened,
 * the values are stored in file order, and answered_ turns true once every write has succeeded.
 */
#include "agent.h"

#include <charconv>
#include <cstdio>

#include "winplat/control.h"
#include "winplat/registry.h"
#include "winplat/spooler.h"
#include "winplat/unicode.h"
#include "winplat/window.h"

namespace drvhost {
namespace {

// The agent's side of its window protocol: its window class, the registered message, and the request
// (code 3) whose argument 1 asks it to read the printer and write the answers.
constexpr char16_t kWindowClass[] = u"qxvml";
// RegisterWindowMessageW gives equal strings the same message number, so this name is what both
// sides must share.
constexpr char16_t kMessageName[] = u"QXVML_CLIENT_REQUEST";
constexpr WPARAM kRequestCode = 3;
constexpr LPARAM kReadPrinter = 1;
// The printer-data value that names the printer's model.
constexpr char16_t kModelNameValue[] = u"MODEL_NAME";

// Names and text values are measured in UTF-8 bytes, before the conversion to UTF-16; a bytes
// value is measured by its decoded length.
constexpr size_t kMostAnswers = 1000;
constexpr size_t kLongestName = 255;
constexpr size_t kMostBytes = 4096;

// Narrows the view without copying, so the result lives only as long as the text behind it. A
// carriage return is dropped at the end only, which lets files with CRLF line ends read.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whole string must be one number: a sign, a trailing character or a value above 4294967295 is
// refused. "0x10" gives 16 and "010" gives 10; a bare "0x" stays decimal and fails at the x.
bool ParseNumber(std::string_view s, uint32_t* value) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value, base);
  return ec == std::errc() && end == s.data() + s.size();
}

// Blanks between pairs are optional: "0005" and "00 05" both give 00 05. An empty value succeeds
// with no bytes.
bool ParseBytes(std::string_view s, std::vector<uint8_t>* bytes) {
  while (!(s = Trim(s)).empty()) {
    if (s.size() < 2 || bytes->size() >= kMostBytes) return false;
    uint8_t byte = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + 2, byte, 16);
    // from_chars stops early at a character that is no hex digit, so in "5 0" the pair "5 " ends
    // after one digit and is refused.
    if (ec != std::errc() || end != s.data() + 2) return false;
    bytes->push_back(byte);
    s.remove_prefix(2);
  }
  return true;
}

// One line "name = type value"; false for a line that is not.
bool ParseLine(std::string_view line, AgentAnswer* answer) {
  // The first equals sign divides the line, so a text value may hold more of them.
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = Trim(line.substr(0, equals));
  if (name.empty() || name.size() > kLongestName) return false;
  std::string_view rest = Trim(line.substr(equals + 1));
  const size_t space = rest.find_first_of(" \t");
  const std::string_view type = rest.substr(0, space);
  // A type with nothing after it has an empty value: text and bytes accept that, number does not.
  const std::string_view value = space == std::string_view::npos ? std::string_view() : Trim(rest.substr(space));
  answer->name = winplat::Utf8ToUtf16(name);
  if (type == "number") {
    answer->type = AgentAnswer::Type::kNumber;
    return ParseNumber(value, &answer->number);
  }
  if (type == "text") {
    if (value.size() > kMostBytes) return false;
    answer->type = AgentAnswer::Type::kText;
    answer->text = winplat::Utf8ToUtf16(value);
    return true;
  }
  if (type == "bytes") {
    answer->type = AgentAnswer::Type::kBytes;
    return ParseBytes(value, &answer->bytes);
  }
  return false;
}

}  // namespace

// Names are not compared with each other: one that occurs twice stays in the list twice and is
// written twice, in file order.
std::optional<std::vector<AgentAnswer>> ParseAgentAnswers(std::string_view text, std::string* error) {
  std::vector<AgentAnswer> answers;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank lines and comments are skipped, so the number in the error is the
    // line's place in the file.
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    AgentAnswer answer;
    if (answers.size() >= kMostAnswers || !ParseLine(line, &answer)) {
      *error = answers.size() >= kMostAnswers ? "the agent's answers file holds more than 1000 answers"
                                              : "line " + std::to_string(lineNumber) +
                                                    " of the agent's answers is not 'name = number|text|bytes value'";
      return std::nullopt;
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

std::string DescribeAgentAnswer(const AgentAnswer& answer) {
  std::string text = winplat::Utf16ToUtf8(answer.name) + " = ";
  switch (answer.type) {
    case AgentAnswer::Type::kNumber:
      return text + std::to_string(answer.number);
    case AgentAnswer::Type::kText:
      return text + "\"" + winplat::Utf16ToUtf8(answer.text) + "\"";
    case AgentAnswer::Type::kBytes:
      for (size_t i = 0; i < answer.bytes.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", answer.bytes[i]);
        if (i != 0) text += ' ';
        text += pair;
      }
      return text;
  }
  return text;
}

// The window's procedure keeps a pointer to this object, which must therefore stay where it is;
// the deleted copy operations see to that.
AgentWindow::AgentWindow(std::u16string printerName, std::u16string model, std::vector<AgentAnswer> answers)
    : printerName_(std::move(printerName)), model_(std::move(model)), answers_(std::move(answers)) {
  const UINT message = RegisterWindowMessageW(kMessageName);
  window_ = winplat::control::CreateClassWindow(kWindowClass, [this, message](HWND, UINT m, WPARAM w, LPARAM l) {
    return m == message ? OnMessage(w, l) : LRESULT{0};
  });
}

// Runs before the members are destroyed, so the window goes while the answers its procedure reads
// still exist.
AgentWindow::~AgentWindow() { winplat::control::DestroyClassWindow(window_); }

LRESULT AgentWindow::OnMessage(WPARAM code, LPARAM request) {
  if (code != kRequestCode || request != kReadPrinter) return 0;
  // The agent runs as a service that administers the printer: it may write the printer's data.
  HANDLE printer = nullptr;
  std::u16string name = printerName_;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(name.data(), &printer, &defaults)) return 1;
  DWORD status = ERROR_SUCCESS;
  // The agent reads the model from the printer it stands for: the installed one, unless the file reports
  // another.
  bool modelReported = false;
  // One answer of exactly this name, whatever its type, keeps the installed model from being
  // written.
  for (const AgentAnswer& answer : answers_) modelReported = modelReported || answer.name == kModelNameValue;
  if (!modelReported) {
    std::u16string valueName = kModelNameValue;
    std::u16string model = model_;
    status = SetPrinterDataW(printer, valueName.data(), REG_SZ, reinterpret_cast<LPBYTE>(model.data()),
                             static_cast<DWORD>((model.size() + 1) * sizeof(char16_t)));
  }
  for (AgentAnswer& answer : answers_) {
    // Leaves the loop, not the switch: the first refusal, the model's included, stops the later
    // writes and its status is kept for the end.
    if (status != ERROR_SUCCESS) break;
    switch (answer.type) {
      case AgentAnswer::Type::kNumber:
        status = SetPrinterDataW(printer, answer.name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&answer.number), 4);
        break;
      case AgentAnswer::Type::kText:
        // The size is in bytes and includes the ending zero: 5 characters make 12 bytes.
        status = SetPrinterDataW(printer, answer.name.data(), REG_SZ, reinterpret_cast<LPBYTE>(answer.text.data()),
                                 static_cast<DWORD>((answer.text.size() + 1) * sizeof(char16_t)));
        break;
      case AgentAnswer::Type::kBytes:
        status = SetPrinterDataW(printer, answer.name.data(), REG_BINARY, answer.bytes.data(),
                                 static_cast<DWORD>(answer.bytes.size()));
        break;
    }
  }
  // Closed before the status is looked at, so both outcomes release the handle.
  ClosePrinter(printer);
  // A refused request: the driver takes the agent as not there.
  if (status != ERROR_SUCCESS) return 1;
  answered_ = true;
  return 0;
}

}  // namespace drvhost
