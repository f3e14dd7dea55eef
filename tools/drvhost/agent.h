#pragma once
// The outside agent that tells the driver what the printer has installed. The host stands in for it with a
// window of the agent's class which, when the driver asks it to read the printer, writes the answers of a
// file into the printer's data, as the agent writes what the printer reported.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winplat/types.h"

namespace drvhost {

// One answer: a printer-data value of one of three types.
struct AgentAnswer {
  enum class Type { kNumber, kText, kBytes };
  std::u16string name;
  Type type = Type::kNumber;
  uint32_t number = 0;
  std::u16string text;
  std::vector<uint8_t> bytes;
};

// Reads an answers file: one answer a line, "name = number <decimal or 0x hex>", "name = text <rest of
// the line>" or "name = bytes <hex pairs>"; empty lines and lines starting with '#' are skipped. An error
// names the first bad line; a file of more than 1,000 answers, names longer than 255 characters and more
// than 4,096 bytes in a value are refused.
std::optional<std::vector<AgentAnswer>> ParseAgentAnswers(std::string_view text, std::string* error);

// How an answer reads in the host's listings: "hrMemorySize = 65536", "MODEL_NAME = \"...\"", "x = 00 05".
std::string DescribeAgentAnswer(const AgentAnswer& answer);

// The agent's window for as long as the object lives. When the driver's read request comes, the answers
// are written into the data of the printer named here, with the model it reads from the device (`model`,
// the model installed) where they report none; the window records whether that happened.
class AgentWindow {
 public:
  AgentWindow(std::u16string printerName, std::u16string model, std::vector<AgentAnswer> answers);
  ~AgentWindow();
  AgentWindow(const AgentWindow&) = delete;
  AgentWindow& operator=(const AgentWindow&) = delete;

  bool Answered() const { return answered_; }

 private:
  LRESULT OnMessage(WPARAM code, LPARAM request);

  std::u16string printerName_;
  std::u16string model_;
  std::vector<AgentAnswer> answers_;
  HWND window_ = nullptr;
  bool answered_ = false;
};

}  // namespace drvhost
