#pragma once
// Test-side PCL XL tokenizer: turns a binary little-endian stream back into its header line and its
// commands (attributes with typed values, the operator, embedded data that follows it), so that tests
// can state a stream the way it reads.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace drvtest {

struct XLValue {
  uint8_t tag = 0;             // data-type tag (0xC0 .. 0xE5)
  std::vector<double> values;  // the elements; integers are exact
  // "sint16_xy(100,25)", "real32(1.5)", "ubyte_array(1,2,3)", "ubyte_array(\"Arial\")".
  std::string Text() const;
};

struct XLAttribute {
  uint8_t id = 0;
  XLValue value;
  std::string Text() const;  // "BoundingBox=sint16_box(0,0,100,50)"
};

struct XLCommand {
  uint8_t op = 0;
  std::vector<XLAttribute> attributes;
  bool hasData = false;
  uint8_t dataTag = 0;  // 0xFA or 0xFB
  std::vector<uint8_t> data;
  // "ArcPath BoundingBox=... ArcDirection=ubyte(0)", then the embedded data as " data32[4]=01 02 03 04"
  // (" data8[...]" for the one-byte length form; only the length when there are more than 32 bytes).
  std::string Text() const;
  const XLAttribute* Find(uint8_t id) const;
};

struct XLTokens {
  bool ok = true;
  std::string error;  // what was wrong, with the byte offset
  bool hasHeader = false;
  std::string header;  // the header line without its line feed
  std::vector<XLCommand> commands;
  // The header (when present) and one line per command.
  std::vector<std::string> Lines() const;
};

XLTokens XLTokenize(std::span<const uint8_t> bytes);

// Protocol names; "0x4C" style for codes without a name.
std::string XLOperatorName(uint8_t op);
std::string XLAttributeName(uint8_t id);
// The name of an enumerated value of an attribute ("EvenOdd" for ClipMode 1); empty when the attribute
// takes no enumeration or the value has no name.
std::string XLValueName(uint8_t id, uint32_t value);

}  // namespace drvtest
