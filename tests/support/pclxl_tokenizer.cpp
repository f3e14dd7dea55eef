/*
 * Parses a PCL XL byte stream into commands and prints them as text with the driver's own names.
 * Reader::Run walks the bytes once: a typed value waits for its attribute id, finished attributes
 * wait for the operator that takes them, and embedded data joins the command before it. The first
 * byte that breaks this order ends the run with an error and its offset. The Text methods then
 * turn the result into lines, using name tables built from the driver's list.
 */
#include "support/pclxl_tokenizer.h"

#include <bit>
#include <cstdio>
#include <map>
#include <string_view>

namespace drvtest {
namespace {

// The names come from the driver's list of PCL XL names.
const std::map<uint8_t, const char*>& OperatorNames() {
  // The list is included once for each table, each time with a different macro defined, so a name
  // or code changed there changes here too.
  static const std::map<uint8_t, const char*> names = {
#define XL_OPERATOR(name, code) {code, #name},
#include "pclxl/xlnames.def"
  };
  return names;
}

const std::map<uint8_t, const char*>& AttributeNames() {
  static const std::map<uint8_t, const char*> names = {
#define XL_ATTRIBUTE(name, code) {code, #name},
#include "pclxl/xlnames.def"
  };
  return names;
}

struct EnumValueName {
  const char* type;
  const char* name;
  uint32_t value;
};
constexpr EnumValueName kEnumValueNames[] = {
#define XL_ENUM_VALUE(type, name, value) {#type, #name, value},
#include "pclxl/xlnames.def"
};

struct EnumAttribute {
  const char* attribute;
  const char* type;
};
constexpr EnumAttribute kEnumAttributes[] = {
#define XL_ENUM_ATTRIBUTE(attribute, type) {#attribute, #type},
#include "pclxl/xlnames.def"
};

std::string HexCode(uint8_t code) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", code);
  return b;
}

// Both arrays are indexed by the type that DecodeTag returns, so their order must follow the low
// three bits of the tag.
const char* const kTypeNames[6] = {"ubyte", "uint16", "uint32", "sint16", "sint32", "real32"};
const int kTypeWidths[6] = {1, 2, 4, 2, 4, 4};

// Type index (0..5) and shape of a data-type tag; shape 1 single, 2 xy, 4 box, 0 array; -1 none.
bool DecodeTag(uint8_t tag, int& type, int& shape) {
  // The low three bits select the element type and the upper five the shape. 0xD3 splits into 3
  // and 0xD0: sint16 with shape 2, so two elements in four bytes. For a single, xy or box value
  // the shape is also the element count. After a false return type may already have been changed.
  int low = tag & 0x07;
  if (low > 5) return false;
  type = low;
  switch (tag & 0xF8) {
    case 0xC0: shape = 1; return true;
    case 0xC8: shape = 0; return true;
    case 0xD0: shape = 2; return true;
    case 0xE0: shape = 4; return true;
    default: return false;
  }
}

double ReadElement(const uint8_t* p, int type) {
  switch (type) {
    case 0: return p[0];
    case 1: return static_cast<uint16_t>(p[0] | p[1] << 8);
    // The top byte is widened to unsigned before the shift, because a set high bit would not fit
    // an int. The outer cast decides the sign: FF FF FF FF reads as 4294967295 here and as -1 for
    // type 4.
    case 2: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    case 3: return static_cast<int16_t>(p[0] | p[1] << 8);
    case 4: return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    default:
      // The four bytes are the bit pattern of a float: 00 00 C0 3F becomes 0x3FC00000, which is
      // 1.5.
      return std::bit_cast<float>(
          static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24));
  }
}

std::string Number(double v, bool real) {
  char b[40];
  if (real) {
    // %g keeps six significant digits, so expected texts for reals must be written with that
    // rounding.
    std::snprintf(b, sizeof b, "%g", v);
  } else {
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
  }
  return b;
}

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  XLTokens Run() {
    XLTokens out;
    if (!bytes_.empty() && bytes_[0] == ')') {
      size_t i = 0;
      while (i < bytes_.size() && bytes_[i] != '\n') ++i;
      // No offset is passed, so the error reports 0, where the header starts.
      if (i == bytes_.size()) return Fail(out, "header line without line feed");
      out.hasHeader = true;
      out.header.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(i));
      pos_ = i + 1;
    }
    // State between tokens: value counts only while haveValue is set, and pending collects
    // attributes until an operator takes them.
    std::vector<XLAttribute> pending;
    bool haveValue = false;
    XLValue value;
    while (pos_ < bytes_.size()) {
      const size_t at = pos_;
      const uint8_t b = bytes_[pos_++];
      int type = 0;
      int shape = 0;
      if (DecodeTag(b, type, shape)) {
        if (haveValue) return Fail(out, "value without attribute id", at);
        value = XLValue{b, {}};
        size_t count = static_cast<size_t>(shape);
        // An array's length is itself a tagged value: C8 C0 03 01 02 03 is a ubyte array of three
        // elements, 1, 2 and 3.
        if (shape == 0) {
          // The element count is a ubyte or a uint16.
          if (Need(2) && bytes_[pos_] == 0xC0) {
            count = bytes_[pos_ + 1];
            pos_ += 2;
          } else if (Need(3) && bytes_[pos_] == 0xC1) {
            count = static_cast<size_t>(bytes_[pos_ + 1] | bytes_[pos_ + 2] << 8);
            pos_ += 3;
          } else {
            return Fail(out, "array without ubyte or uint16 count", at);
          }
        }
        const size_t w = static_cast<size_t>(kTypeWidths[type]);
        // The whole value is checked before an element is read. A count of zero passes and leaves
        // values empty.
        if (!Need(count * w)) return Fail(out, "value runs past the end", at);
        for (size_t i = 0; i < count; ++i) value.values.push_back(ReadElement(&bytes_[pos_ + i * w], type));
        pos_ += count * w;
        haveValue = true;
      } else if (b == 0xF8) {
        if (!haveValue) return Fail(out, "attribute id without value", at);
        if (!Need(1)) return Fail(out, "attribute tag at the end", at);
        pending.push_back(XLAttribute{bytes_[pos_++], value});
        haveValue = false;
      } else if (b == 0xFA || b == 0xFB) {
        // Data needs a finished command directly before it, and a command takes one block at most.
        if (out.commands.empty() || !pending.empty() || haveValue || out.commands.back().hasData) {
          return Fail(out, "embedded data not right after an operator", at);
        }
        const size_t lw = b == 0xFA ? 4 : 1;
        if (!Need(lw)) return Fail(out, "data length runs past the end", at);
        size_t n = bytes_[pos_];
        if (lw == 4) {
          n = static_cast<size_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8 | bytes_[pos_ + 2] << 16 |
                                  static_cast<uint32_t>(bytes_[pos_ + 3]) << 24);
        }
        pos_ += lw;
        if (!Need(n)) return Fail(out, "embedded data runs past the end", at);
        XLCommand& c = out.commands.back();
        // Set even for a length of zero, so an empty block still shows in Text and still bars a
        // second one.
        c.hasData = true;
        c.dataTag = b;
        c.data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
      } else if (OperatorNames().count(b) != 0 || b == 0x4C || b == 0x82 || b == 0xAA) {
        if (haveValue) return Fail(out, "value without attribute id before operator", at);
        out.commands.push_back(XLCommand{b, std::move(pending), false, 0, {}});
        // A moved-from vector has no promised content, so it is emptied before the next command
        // collects its attributes.
        pending.clear();
      } else {
        return Fail(out, "unknown byte " + HexCode(b), at);
      }
    }
    if (haveValue || !pending.empty()) return Fail(out, "attributes without operator at the end", pos_);
    return out;
  }

 private:
  // pos_ stays within the stream, so the subtraction cannot wrap, whereas pos_ + n could for a
  // huge n.
  bool Need(size_t n) const { return bytes_.size() - pos_ >= n; }

  // Commands read before the error stay in the result, so a test can still print how far the
  // stream made sense.
  static XLTokens& Fail(XLTokens& out, const std::string& what, size_t at = 0) {
    out.ok = false;
    out.error = what + " at offset " + std::to_string(at);
    return out;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::string XLOperatorName(uint8_t op) {
  auto it = OperatorNames().find(op);
  return it != OperatorNames().end() ? it->second : HexCode(op);
}

std::string XLAttributeName(uint8_t id) {
  auto it = AttributeNames().find(id);
  return it != AttributeNames().end() ? it->second : HexCode(id);
}

std::string XLValueName(uint8_t id, uint32_t value) {
  const std::string attribute = XLAttributeName(id);
  // Two tables are joined by the type's name: the attribute leads to its enumeration type, and
  // type and value together lead to the name.
  for (const EnumAttribute& a : kEnumAttributes) {
    if (attribute != a.attribute) continue;
    for (const EnumValueName& v : kEnumValueNames) {
      if (v.value == value && std::string_view(v.type) == a.type) return v.name;
    }
  }
  return {};
}

std::string XLValue::Text() const {
  int type = 0;
  int shape = 0;
  if (!DecodeTag(tag, type, shape)) return "?";
  std::string out = kTypeNames[type];
  out += shape == 0 ? "_array" : shape == 2 ? "_xy" : shape == 4 ? "_box" : "";
  out += '(';
  // One byte outside 0x20 to 0x7E, or a quote, turns the whole array into numbers: 41 72 prints as
  // "Ar", but 41 0A as 65,10. An empty array prints as empty parentheses.
  bool printable = type == 0 && shape == 0 && !values.empty();
  for (double v : values) printable = printable && v >= 0x20 && v <= 0x7E && v != '"';
  if (printable) {
    out += '"';
    for (double v : values) out += static_cast<char>(v);
    out += '"';
  } else {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out += ',';
      out += Number(values[i], type == 5);
    }
  }
  return out + ')';
}

std::string XLAttribute::Text() const { return XLAttributeName(id) + "=" + value.Text(); }

std::string XLCommand::Text() const {
  std::string out = XLOperatorName(op);
  for (const auto& a : attributes) {
    out += ' ';
    out += a.Text();
  }
  if (hasData) {
    out += dataTag == 0xFB ? " data8[" : " data32[";
    out += std::to_string(data.size()) + "]";
    if (data.size() <= 32) {
      char b[4];
      for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X", data[i]);
        out += i ? " " : "=";
        out += b;
      }
    }
  }
  return out;
}

// Returns the first attribute with that id, or null. The pointer leads into this command's own
// list and is valid only as long as that list is unchanged.
const XLAttribute* XLCommand::Find(uint8_t id) const {
  for (const auto& a : attributes) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

std::vector<std::string> XLTokens::Lines() const {
  std::vector<std::string> out;
  if (hasHeader) out.push_back(header);
  for (const auto& c : commands) out.push_back(c.Text());
  return out;
}

XLTokens XLTokenize(std::span<const uint8_t> bytes) { return Reader(bytes).Run(); }

}  // namespace drvtest
