/*
 * Builds a PostScript job in a buffer and passes the buffer to a sink each time it fills. The
 * setters only store values and raise pending flags; the document header and each page then turn
 * the flagged values into feature requests. A job runs through Reset, the settings,
 * WriteDocumentHeader, a BeginPage and EndPage pair for each page, WriteTrailer and at last Flush,
 * because the trailer's final bytes stay in the buffer until then. The header keeps a copy of the
 * settings it wrote, and later pages are compared with it so that each can stand alone. After an
 * error the writers go on with the rest of the output and return the error code at the end.
 */
#include "pdl/pswriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdl/psres.h"

namespace {

// One entry of the table below. The text comes from a function, so it is fetched only when the set
// is written.
struct ProcSet {
  const char* name;
  const char* version;
  const char* revision;
  std::string_view (*text)();
};

std::string_view NoText() { return {}; }

// The procedure sets, ended by an empty entry.
constexpr ProcSet kProcSets[] = {
    {"QX_Standard_Proc", "1.0", "0", PSStandardProcSetText},
    {"MS_Win35_Proc", "3", "1", PSCompatibilityProcSetText},
    {"", "", "", NoText},
};
// Leaves out the empty end entry. It must grow with the table, as BeginProcSet, EndProcSet and the
// trailer take it as their limit.
constexpr int32_t kProcSetCount = 2;

// Used by both the header and the trailer, so the resource is listed under the same name it was
// supplied with.
constexpr char kErrorHandlerName[] = "QX_PS_ErrorHandler 1.0 0";

// The procedures of downloaded fonts, defined in the standard procedure set's dictionary so that every
// page finds them whichever fonts it downloads.
struct FontProcSet {
  const char* name;
  std::string_view (*text)();
};
// These names already contain version and revision, and are written as they stand both at the
// definition and in the trailer's list.
constexpr FontProcSet kFontProcSets[] = {
    {"QX_Type1_Proc 1.0 0", PSType1PrologText},
    {"QX_Type3_Proc 1.0 0", PSType3PrologText},
    {"QX_Type42_Proc 1.0 0", PSType42PrologText},
};

// Removes spaces and line ends only; a tab stays. Text made up of nothing else becomes empty.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n' || text.front() == ' ')) text.remove_prefix(1);
  return std::string(text);
}

const char* TrueFalse(bool v) { return v ? "True" : "False"; }

// Picks the control bytes that must not appear plainly in binary data. Byte 1 is among them
// because WriteQuoted uses it as its mark: a plain 1 would be read as the start of a pair.
bool NeedsQuoting(uint8_t b) {
  switch (b) {
    case 1: case 3: case 4: case 5: case 17: case 19: case 20: case 27: case 28:
      return true;
    default:
      return false;
  }
}

// The fraction's zero padding: f has four digits in all.
const char* FractionPadding(uint32_t f) {
  // A fraction of 7 stands for 0.0007, so it needs three zeros in front of its one digit.
  if (f >= 1000) return "";
  if (f >= 100) return "0";
  if (f >= 10) return "00";
  return "000";
}

// Splits a finite float's magnitude into a whole part and four fraction digits. False when the magnitude
// does not fit a 32-bit integer.
bool SplitReal(float value, bool& negative, uint32_t& whole, uint32_t& fraction) {
  if (!std::isfinite(value)) return false;
  // Negative zero loses its sign here, so it prints as a plain 0.
  negative = std::signbit(value) && value != 0.0f;
  const float magnitude = std::fabs(value);
  if (magnitude >= 2147483648.0f) return false;
  const float floor_value = std::floor(magnitude);
  whole = static_cast<uint32_t>(floor_value);
  // The digits are cut off, not rounded: 2.25 gives 2 and 2500, and anything below 0.0001 gives 0.
  const float scaled = (magnitude - floor_value) * 10000.0f;
  fraction = static_cast<uint32_t>(std::floor(scaled));
  // For a fraction just under 1 the float product can round up to 10000, which would print as five
  // digits.
  if (fraction > 9999) fraction = 9999;
  return true;
}

// Both numbers are always passed, and a format with a single placeholder ignores the second. The
// result is cut at 63 characters, so this suits short pieces only.
std::string Format(const char* format, int32_t a, int32_t b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

GPSWriter::GPSWriter(GPSSink* sink) : sink_(sink) {}

// Puts the job state back to its start. The bytes waiting in the buffer and the sink are left
// alone, so output not yet flushed still goes out.
void GPSWriter::Reset() {
  sent_ = 0;
  open_ = 0;
  stack_ = {};
  depth_ = 0;
  data_length_ = 0;
  rop_ = 0;
  screen_requested_ = 0;
  screen_on_ = 0;
  // Frequency and angle are kept in tenths: 1060 is 106.0 and 450 is 45.0.
  screen_frequency_ = 1060;
  screen_angle_ = 450;
  mirror_ = 0;
  inverse_transfer_ = 0;
  binary_ = 0;
  ascii85_ = 0;
  color_options_pending_ = 0;
  color_options_ = {};
  ink_set_pending_ = 0;
  ink_set_.clear();
  spot_color_pending_ = 0;
  spot_color_.clear();
  cmyk_ = 0;
  page_number_ = 0;
  hex_line_ = 0;
  title_.clear();
  device_ = GPSPageDevice();
  level2_check_ = 0;
  error_handler_ = 0;
  in_data_ = 0;
  group_count_ = 0;
  group_value_ = 0;
  ascii85_line_ = 0;
  setup_color_options_ = {};
  last_color_options_ = {};
  setup_device_ = GPSPageDevice();
  // Clears the mark that a set-up was written, so pages are not compared with the previous
  // document's settings.
  BeginDocument();
  copy_ = nullptr;
}

// ---- bytes --------------------------------------------------------------------------------------------------

int16_t GPSWriter::Flush() {
  // Without a sink the fill level stays as it is, and the callers reset it themselves to make
  // room.
  if (sink_ == nullptr) return kNoSink;
  if (fill_ > 0) sink_->Write(buffer_.data(), fill_);
  fill_ = 0;
  return 0;
}

// Copies into the buffer in as many pieces as needed, so a block may be larger than the buffer.
// While copy_ is set, it receives the same bytes.
int16_t GPSWriter::Put(const void* bytes, uint32_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  int16_t result = 0;
  while (count > 0) {
    if (fill_ == capacity_) {
      if (const int16_t r = Flush(); r != 0) {
        // Without a sink the buffer is dropped, never overrun.
        fill_ = 0;
        result = r;
      }
    }
    const uint32_t n = std::min(count, capacity_ - fill_);
    std::memcpy(buffer_.data() + fill_, p, n);
    if (copy_ != nullptr) copy_->append(reinterpret_cast<const char*>(p), n);
    fill_ += n;
    p += n;
    count -= n;
  }
  return result;
}

int16_t GPSWriter::WriteString(const char* text) {
  return text != nullptr ? WriteText(std::string_view(text)) : 0;
}

// Flushes first when the text does not fit in the space left, so a text shorter than the buffer
// reaches the sink in one piece. With a capacity of 100 and 90 bytes waiting, a text of 20 sends
// the 90 first. A text longer than the buffer is split by Put.
int16_t GPSWriter::WriteText(std::string_view text) {
  int16_t result = 0;
  if (text.size() > capacity_ - fill_ && fill_ > 0) result = Flush();
  if (const int16_t r = Put(text.data(), static_cast<uint32_t>(text.size())); r != 0) result = r;
  return result;
}

int16_t GPSWriter::WriteBytes(const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr) return 0;
  return Put(bytes, count);
}

int16_t GPSWriter::WriteQuoted(const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr) return 0;
  int16_t result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A pair never splits across two sink writes.
    if (capacity_ - fill_ < 2) {
      if (const int16_t r = Flush(); r != 0) {
        fill_ = 0;
        result = r;
      }
    }
    const uint8_t b = bytes[i];
    if (NeedsQuoting(b)) {
      buffer_[fill_++] = 1;
      // Flipping bit 64 moves the control byte into the printable range: 4 goes out as 1 followed
      // by 68. The reader flips the same bit back.
      buffer_[fill_++] = static_cast<uint8_t>(b ^ 64);
    } else {
      buffer_[fill_++] = b;
    }
  }
  return result;
}

// Quotes the data only on a binary channel; elsewhere the bytes go out unchanged.
int16_t GPSWriter::WritePassThrough(const uint8_t* bytes, uint32_t count) {
  return binary_ != 0 ? WriteQuoted(bytes, count) : WriteBytes(bytes, count);
}

// ---- numbers and names ------------------------------------------------------------------------------------

int16_t GPSWriter::FormatError() {
  // The message is a PostScript comment on a line of its own, so it does not disturb the program.
  // The number that failed is missing from the output, which the caller learns from the returned
  // code.
  WriteString("\r\n%% PSLIB error in converting GReal to asc\r\n");
  return kFormatError;
}

int16_t GPSWriter::WriteInt(int32_t value) {
  char text[16];
  // The space separates the number from the next token. The longest value, -2147483648 with its
  // space, takes 12 characters and fits.
  const int n = std::snprintf(text, sizeof text, "%d ", value);
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return FormatError();
  return WriteText(std::string_view(text, static_cast<size_t>(n)));
}

int16_t GPSWriter::WriteIntArray(const int16_t* values, uint32_t count) {
  int16_t result = WriteString("[");
  // A null pointer gives an empty array, so the brackets still balance.
  for (uint32_t i = 0; values != nullptr && i < count; ++i) {
    if (const int16_t r = WriteInt(values[i]); r != 0) result = r;
  }
  if (const int16_t r = WriteString("]"); r != 0) result = r;
  return result;
}

int16_t GPSWriter::WriteReal(float value) {
  bool negative = false;
  uint32_t whole = 0, fraction = 0;
  if (!SplitReal(value, negative, whole, fraction)) return FormatError();
  std::string text;
  if (negative) text += '-';
  if (whole != 0) text += std::to_string(whole);
  if (fraction != 0) {
    text += '.';
    text += FractionPadding(fraction);
    text += std::to_string(fraction);
  }
  if (whole == 0 && fraction == 0) text += '0';
  text += ' ';
  return WriteText(text);
}

// Unlike WriteReal, this puts a space where the minus sign would be, so 2.5 becomes " 2.5000 " and
// 0 becomes " 0 ".
int16_t GPSWriter::WriteFontReal(float value) {
  bool negative = false;
  uint32_t whole = 0, fraction = 0;
  if (!SplitReal(value, negative, whole, fraction)) return FormatError();
  std::string text(1, negative ? '-' : ' ');
  if (fraction == 0) {
    text += std::to_string(whole);
  } else {
    if (whole != 0) text += std::to_string(whole);
    text += '.';
    text += FractionPadding(fraction);
    text += std::to_string(fraction);
  }
  text += ' ';
  return WriteText(text);
}

int16_t GPSWriter::WriteOperator(uint32_t name, bool line_end) {
  if (name == 0) return 0;
  char text[6];
  uint32_t n = 0;
  // The name is packed with its first character in the lowest byte: 0x5341 gives 'A' (0x41) and
  // then 'S' (0x53). A name of zero has already returned without writing even a line end.
  for (uint32_t v = name; v != 0 && n < 4; v >>= 8) text[n++] = static_cast<char>(v & 0xFF);
  // A zero byte below a higher character is not part of a name.
  uint32_t length = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (text[i] != 0) length = i + 1;
  std::string out;
  for (uint32_t i = 0; i < length; ++i)
    if (text[i] != 0) out += text[i];
  out += line_end ? "\r\n" : " ";
  return WriteText(out);
}

int16_t GPSWriter::WriteOperand(uint32_t name) { return WriteOperator(name, false); }

// Writes two digits a byte without line breaks and leaves hex_line_ alone, so it suits short
// strings. WriteHexLines is the one for long data.
int16_t GPSWriter::WriteHex(const uint8_t* bytes, uint32_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int16_t result = 0;
  char pair[2];
  for (uint32_t i = 0; bytes != nullptr && i < count; ++i) {
    pair[0] = kDigits[bytes[i] >> 4];
    pair[1] = kDigits[bytes[i] & 15];
    if (const int16_t r = Put(pair, 2); r != 0) result = r;
  }
  return result;
}

int16_t GPSWriter::WriteHexString(const uint8_t* bytes, uint32_t count) {
  int16_t result = WriteString("<");
  if (const int16_t r = WriteHex(bytes, count); r != 0) result = r;
  if (const int16_t r = WriteString(">"); r != 0) result = r;
  return result;
}

// The digit count of the current line lives in hex_line_ and carries over from call to call, so
// data sent in pieces breaks at the same places as data sent whole. BeginData sets it back to
// zero.
int16_t GPSWriter::WriteHexLines(const uint8_t* bytes, uint32_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int16_t result = 0;
  // Digits are gathered in a staging area and copied into the buffer in pieces.
  char staged[4096];
  uint32_t n = 0;
  auto stage = [&](char c) {
    staged[n++] = c;
    if (n == sizeof staged) {
      if (const int16_t r = Put(staged, n); r != 0) result = r;
      n = 0;
    }
  };
  for (uint32_t i = 0; bytes != nullptr && i < count; ++i) {
    for (int half = 0; half < 2; ++half) {
      // The break is written before the next digit, not after a full line, so data that ends
      // exactly at the limit has no empty line behind it.
      if (hex_line_ >= kHexLineDigits) {
        stage('\r');
        stage('\n');
        hex_line_ = 0;
      }
      stage(kDigits[half == 0 ? bytes[i] >> 4 : bytes[i] & 15]);
      ++hex_line_;
    }
  }
  if (n > 0) {
    if (const int16_t r = Put(staged, n); r != 0) result = r;
  }
  return result;
}

// Turns each four bytes into five characters. One to three bytes left at the end of a call wait in
// group_value_ and group_count_ for the next one, so the data may be split anywhere. Only a call
// with final set writes out a short group.
int16_t GPSWriter::WriteAscii85(const uint8_t* bytes, uint32_t count, bool final) {
  int16_t result = 0;
  char staged[4096];
  uint32_t n = 0;
  auto flush_staged = [&]() {
    if (n == 0) return;
    if (const int16_t r = Put(staged, n); r != 0) result = r;
    n = 0;
  };
  auto group = [&](uint32_t value, uint32_t chars) {
    char text[5];
    uint32_t v = value;
    // The digits come out lowest first, so they are filled in from the back. The bytes 4D 61 6E 20
    // give "9jqo^".
    for (int k = 4; k >= 0; --k) {
      text[k] = static_cast<char>('!' + v % 85);
      v /= 85;
    }
    for (uint32_t k = 0; k < chars; ++k) staged[n++] = text[k];
    ascii85_line_ += static_cast<int32_t>(chars);
  };
  for (uint32_t i = 0; bytes != nullptr && i < count; ++i) {
    group_value_ = (group_value_ << 8) | bytes[i];
    if (++group_count_ < 4) continue;
    // A full group and its line end take at most seven characters, so eight free places are enough
    // until the next check.
    if (n + 8 > sizeof staged) flush_staged();
    // The short form 'z' stands for four whole zero bytes only. A short final group of zeros must
    // be spelled out, as its length tells the reader how many bytes to keep.
    if (group_value_ == 0) {
      staged[n++] = 'z';
      ++ascii85_line_;
    } else {
      group(group_value_, 5);
    }
    group_count_ = 0;
    group_value_ = 0;
    // Lines break only after a whole group, so one may run up to four characters past the limit.
    if (ascii85_line_ >= kAscii85LineChars) {
      staged[n++] = '\r';
      staged[n++] = '\n';
      ascii85_line_ = 0;
    }
  }
  if (final && group_count_ > 0) {
    if (n + 8 > sizeof staged) flush_staged();
    const uint32_t pending = group_count_;
    // The waiting bytes move to the top and zeros fill the rest; n bytes then need n + 1
    // characters. A single byte 4D becomes 4D000000, of which two characters are written.
    group(group_value_ << (8 * (4 - pending)), pending + 1);
    group_count_ = 0;
    group_value_ = 0;
  }
  flush_staged();
  return result;
}

// Must come before the first WriteData of a block: it clears the line counters and any group left
// from earlier data, which would otherwise shift the new encoding. A binary channel gets neither a
// line break nor an opening mark.
int16_t GPSWriter::BeginData(bool delimiter) {
  int16_t result = 0;
  if (binary_ == 0) {
    result = WriteString("\r\n");
    if (delimiter) {
      if (const int16_t r = WriteString(ascii85_ != 0 ? "<~" : "<"); r != 0) result = r;
    }
  }
  hex_line_ = 0;
  ascii85_line_ = 0;
  group_count_ = 0;
  group_value_ = 0;
  in_data_ = 1;
  return result;
}

int16_t GPSWriter::WriteData(const uint8_t* bytes, uint32_t count) {
  if (binary_ != 0) return WriteQuoted(bytes, count);
  if (ascii85_ != 0) return WriteAscii85(bytes, count, false);
  return WriteHexLines(bytes, count);
}

// The encoding settings must be the same as at BeginData, since they choose the closing mark. The
// last short ASCII85 group has to go out before "~>".
int16_t GPSWriter::EndData(bool compressed, bool delimiter) {
  int16_t result = 0;
  if (delimiter) {
    if (binary_ == 0) {
      if (ascii85_ != 0) {
        result = WriteAscii85(nullptr, 0, true);
        if (const int16_t r = WriteString("~>"); r != 0) result = r;
      } else {
        result = WriteString(">");
      }
    } else if (compressed) {
      // Binary data has no closing mark, so compressed data is ended by its own end byte, quoted
      // like the data before it.
      result = WriteQuoted(&kRunLengthEnd, 1);
    }
  }
  if (const int16_t r = WriteString("\r\n"); r != 0) result = r;
  in_data_ = 0;
  return result;
}

std::string GPSWriter::EscapeString(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 32 || b > 126) {
      char octal[5];
      // Three octal digits are always written, so a digit that follows in the text is not read as
      // part of the escape. Byte 233 becomes \351, which with the end character fills the array
      // exactly.
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      out += octal;
    } else {
      out += c;
    }
  }
  return out;
}

// ---- settings ---------------------------------------------------------------------------------------------

void GPSWriter::SetTitle(std::string_view title) {
  title_.clear();
  for (const char c : title) {
    const auto b = static_cast<uint8_t>(c);
    // A line end in the title would end the %%Title comment and let the rest run as PostScript, so
    // control characters are dropped.
    if (b < 32 || b == 127) continue;
    if (title_.size() >= static_cast<size_t>(kMaxTitle)) break;
    title_ += c;
  }
}

void GPSWriter::SetInkSetText(std::string text) {
  ink_set_ = std::move(text);
  ink_set_pending_ = 1;
}

void GPSWriter::SetSpotColorText(std::string text) {
  spot_color_ = std::move(text);
  spot_color_pending_ = 1;
}

void GPSWriter::SetColorOptionTexts(const std::array<std::string, 6>& texts) {
  color_options_ = texts;
  color_options_pending_ = 1;
}

// Both numbers are in tenths. WriteCustomScreen is reached only when the screen is both requested
// and on.
void GPSWriter::SetCustomScreen(bool requested, bool on, uint16_t frequency, uint16_t angle) {
  screen_requested_ = requested ? 1 : 0;
  screen_on_ = on ? 1 : 0;
  screen_frequency_ = frequency;
  screen_angle_ = angle;
}

// ---- page device ------------------------------------------------------------------------------------------

void GPSWriter::SetDeferredMediaSelection(bool on) {
  device_.deferred = on;
  // Each device setter raises its own flag and any_pending together. WritePageDevice returns at
  // once when any_pending is down, so a flag raised alone would wait unseen.
  device_.deferred_pending = device_.any_pending = true;
}

void GPSWriter::SetHardwareResolution(int32_t x, int32_t y) {
  device_.x_resolution = x;
  device_.y_resolution = y;
  device_.resolution_pending = device_.any_pending = true;
}

void GPSWriter::SetPreRenderingEnhance(int32_t value) {
  device_.pre_enhance = value;
  device_.pre_enhance_pending = device_.any_pending = true;
}

void GPSWriter::SetOrientation(int32_t orientation) {
  // The new orientation does not reorder the stored width and height; SetPageSize does that, so it
  // has to be called after this.
  if (orientation == device_.orientation) return;
  device_.orientation = orientation;
  device_.page_size_pending = device_.any_pending = true;
}

void GPSWriter::SetPageSize(int32_t width, int32_t height) {
  const int32_t shorter = std::min(width, height), longer = std::max(width, height);
  const bool landscape = device_.orientation == 1 || device_.orientation == 3;
  // The order of the arguments does not matter, as they are sorted first. For 612 by 792 in
  // landscape the result is 792 by 612 when rotate_landscape is 0, and 612 by 792 otherwise, where
  // WritePageMatrix turns the page instead.
  const int32_t first = device_.rotate_landscape == 0 && landscape ? longer : shorter;
  const int32_t second = device_.rotate_landscape == 0 && landscape ? shorter : longer;
  if (first == device_.page_width && second == device_.page_height) return;
  device_.page_width = first;
  device_.page_height = second;
  device_.page_size_pending = device_.any_pending = true;
}

void GPSWriter::SetMediaType(std::string name) {
  device_.media_type = std::move(name);
  device_.media_type_pending = device_.any_pending = true;
}

void GPSWriter::SetManualFeed(int32_t value) {
  device_.manual_feed = value;
  device_.manual_feed_pending = device_.any_pending = true;
}

void GPSWriter::SetMediaPosition(int32_t value) {
  // These two values leave the stored position and its flag as they were.
  if (value == 254 || value == 255) return;
  device_.position = value;
  device_.position_pending = device_.any_pending = true;
}

void GPSWriter::ClearMediaPosition() {
  // Not the same as leaving the position alone: this makes WritePageDevice send a null position,
  // which lifts an earlier choice.
  device_.position = GPSPageDevice::kAnyPosition;
  device_.position_pending = device_.any_pending = true;
}

void GPSWriter::SetCopies(int32_t copies) {
  device_.copies = copies;
  device_.copies_pending = device_.any_pending = true;
}

void GPSWriter::SetCollate(int32_t collate) {
  device_.collate = collate;
  device_.collate_pending = device_.any_pending = true;
}

void GPSWriter::SetDuplex(int32_t duplex) {
  device_.duplex = duplex;
  device_.duplex_pending = device_.any_pending = true;
}

void GPSWriter::SetPostRenderingEnhance(int32_t value) {
  device_.post_enhance = value;
  device_.post_enhance_pending = device_.any_pending = true;
}

void GPSWriter::SetInkSaving(int32_t value) {
  device_.ink_saving = value;
  device_.ink_saving_pending = device_.any_pending = true;
}

void GPSWriter::SetExtendedPrintArea(int32_t value) {
  device_.extended_area = value;
  device_.extended_area_pending = device_.any_pending = true;
}

// The result stands between << and >>. It is either plain keys or a test that the printer runs
// while it builds the dictionary, whose chosen branch leaves the keys there. In landscape the
// tumble value can thus depend on whether the printer knows the named dictionary.
std::string GPSWriter::DuplexText() const {
  const bool landscape = device_.orientation == 1 || device_.orientation == 3;
  switch (device_.duplex) {
    case 1:
      if (landscape) return "userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex true /Tumble true} ifelse";
      return device_.tumble_inversion != 0 ? "/Duplex true /Tumble false" : "/Duplex true /Tumble true";
    case 2:
      if (!landscape || device_.tumble_inversion != 0) return "/Duplex true /Tumble false";
      return "userdict /FieryXJdict known {/Duplex true /Tumble true}{/Duplex true /Tumble false} ifelse";
    default:
      return "/Duplex false";
  }
}

int16_t GPSWriter::WritePageDevice() {
  if (!device_.any_pending) return 0;
  GPSPageDevice& d = device_;
  auto flag = [](bool v) { return v ? "true" : "false"; };
  int16_t result = 0;
  // One feature a key, each a request of its own, so that a printer that refuses one keeps the others.
  auto key = [&](bool& pending, const std::string& label, const std::string& entry) {
    // Flags are lowered before writing, so a feature goes out once even when the write fails. The
    // first error is kept and the other keys still follow.
    if (!pending) return;
    pending = false;
    if (const int16_t r = WriteFeature(label, "<< " + entry + " >> setpagedevice"); r != 0 && result == 0) result = r;
  };
  // The label takes only letters and digits, while the request carries the full name. "Plain
  // Paper" gives the label PlainPaper and the string (Plain Paper).
  std::string media;
  for (const char c : d.media_type)
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) media += c;
  if (media.empty()) media = "None";
  const char* duplex = d.duplex == 1 ? "DuplexTumble" : d.duplex == 2 ? "DuplexNoTumble" : "None";
  key(d.deferred_pending, std::string("*DeferredMediaSelection ") + TrueFalse(d.deferred),
      std::string("/DeferredMediaSelection ") + flag(d.deferred));
  key(d.resolution_pending, "*Resolution " + Format("%dx%ddpi", d.x_resolution, d.y_resolution),
      "/HWResolution [" + Format("%d %d", d.x_resolution, d.y_resolution) + "]");
  // This setting counts as on only above 1, so 0 and 1 both send false. The post-rendering one
  // below is on for anything but 0.
  key(d.pre_enhance_pending, std::string("*PreRenderingEnhance ") + TrueFalse(d.pre_enhance > 1),
      std::string("/PreRenderingEnhance ") + flag(d.pre_enhance > 1));
  // The null ImagingBBox makes the whole page the imaging area, in place of a box left from an
  // earlier size.
  key(d.page_size_pending, "*PageSize " + Format("%dx%d", d.page_width, d.page_height),
      "/PageSize [" + Format("%d %d", d.page_width, d.page_height) + "] /ImagingBBox null");
  key(d.media_type_pending, "*MediaType " + media,
      "/MediaType " + (d.media_type.empty() ? std::string("null") : "(" + EscapeString(d.media_type) + ")"));
  key(d.manual_feed_pending, std::string("*ManualFeed ") + TrueFalse(d.manual_feed == 1),
      std::string("/ManualFeed ") + flag(d.manual_feed == 1));
  if (d.position == GPSPageDevice::kAnyPosition) {
    key(d.position_pending, "*InputSlot Auto", "/MediaPosition null");
  } else {
    key(d.position_pending, "*InputSlot " + std::to_string(d.position), "/MediaPosition " + std::to_string(d.position));
  }
  key(d.copies_pending, "*NumCopies " + std::to_string(d.copies), "/NumCopies " + std::to_string(d.copies));
  key(d.collate_pending, std::string("*Collate ") + TrueFalse(d.collate == 1),
      std::string("/Collate ") + flag(d.collate == 1));
  key(d.duplex_pending, std::string("*Duplex ") + duplex, DuplexText());
  key(d.post_enhance_pending, std::string("*PostRenderingEnhance ") + TrueFalse(d.post_enhance != 0),
      std::string("/PostRenderingEnhance ") + flag(d.post_enhance != 0));
  key(d.ink_saving_pending, std::string("*InkSaving ") + TrueFalse(d.ink_saving == 1),
      std::string("/Parsimo ") + flag(d.ink_saving == 1));
  key(d.extended_area_pending, std::string("*ExtendedPrintArea ") + TrueFalse(d.extended_area == 1),
      std::string("/ExtendedPrintArea ") + flag(d.extended_area == 1));
  d.any_pending = false;
  return result;
}

void GPSWriter::RaiseKeysUnlikeSetup() {
  // Before the set-up is written there is nothing to compare with, and setup_device_ does not yet
  // describe the printer.
  if (setup_written_ == 0) return;
  GPSPageDevice& d = device_;
  const GPSPageDevice& s = setup_device_;
  auto raise = [&d](bool& pending, bool differs) {
    if (!differs) return;
    pending = true;
    d.any_pending = true;
  };
  // A page that departs from the set-up must say so itself, even when the page before already did.
  // With 1 copy in the set-up and 2 set at page 3, page 3 sends the key because of the setter and
  // page 4 because of this comparison. Keys not compared here, such as the resolution, are sent
  // only when they are set.
  raise(d.page_size_pending, d.page_width != s.page_width || d.page_height != s.page_height);
  raise(d.media_type_pending, d.media_type != s.media_type);
  raise(d.manual_feed_pending, d.manual_feed != s.manual_feed);
  raise(d.position_pending, d.position != s.position);
  raise(d.copies_pending, d.copies != s.copies);
  raise(d.collate_pending, d.collate != s.collate);
  raise(d.duplex_pending, d.duplex != s.duplex);
}

// ---- document structure ---------------------------------------------------------------------------------

std::string GPSWriter::FeatureLabelOf(std::string_view request) {
  // The first "/Key value" after "<<".
  const size_t open = request.find("<<");
  if (open == std::string_view::npos) return "*Request";
  std::string_view rest = request.substr(open + 2);
  // Takes one token off the front of the rest and drops its leading slash. "<< /Duplex true >>
  // setpagedevice" gives Duplex and true, and so the label "*Duplex true".
  auto token = [&rest]() {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
    // Starts at 1 to step over the token's own slash, which would otherwise end it at once.
    size_t n = 1;
    while (n < rest.size() && rest[n] != ' ' && rest[n] != '/' && rest[n] != '>' && rest[n] != '\r' &&
           rest[n] != '\n')
      ++n;
    std::string_view t = rest.substr(0, std::min(n, rest.size()));
    rest.remove_prefix(t.size());
    if (!t.empty() && t.front() == '/') t.remove_prefix(1);
    return std::string(t);
  };
  const std::string key = token();
  const std::string value = token();
  // A value that begins with '>' means the dictionary closed before a full pair was found.
  if (key.empty() || value.empty() || value.front() == '>') return "*Request";
  return "*" + key + " " + value;
}

int16_t GPSWriter::WriteFeature(std::string_view label, std::string_view request) {
  const std::string body = Trimmed(request);
  std::string text = "%%BeginFeature: " + std::string(label) + "\r\n";
  // A request that is already wrapped goes in unchanged. Any other is wrapped here: stopped
  // catches an error in it, and cleartomark removes everything down to the bracket, including what
  // a failed request left on the stack.
  if (body.rfind("[{", 0) == 0 && body.find("stopped cleartomark") != std::string::npos) {
    text += body;
  } else {
    text += "[{" + body + "} stopped cleartomark";
  }
  text += "\r\n%%EndFeature\r\n";
  return WriteText(text);
}

// Clears what belongs to a single document: the set-up mark, the union of the page boxes and the
// lists of fonts. The settings themselves stay.
void GPSWriter::BeginDocument() {
  setup_written_ = 0;
  box_width_ = 0;
  box_height_ = 0;
  font_procsets_ = 0;
  supplied_fonts_.clear();
  needed_fonts_.clear();
}

void GPSWriter::AddSuppliedFont(std::string name) {
  // A name is kept once, in the order of first use, because the trailer writes one line for each
  // entry.
  if (std::find(supplied_fonts_.begin(), supplied_fonts_.end(), name) == supplied_fonts_.end())
    supplied_fonts_.push_back(std::move(name));
}

void GPSWriter::AddNeededFont(std::string name) {
  if (std::find(needed_fonts_.begin(), needed_fonts_.end(), name) == needed_fonts_.end())
    needed_fonts_.push_back(std::move(name));
}

// ---- job structure ----------------------------------------------------------------------------------------

int16_t GPSWriter::WriteColorSetup() {
  int16_t result = 0;
  // Keeps the first error while the rest is still written, so the structure comments stay
  // complete. The same helper appears in the methods below.
  auto keep = [&result](int16_t r) {
    if (r != 0 && result == 0) result = r;
  };
  // The stored request goes out once; lowering the flag keeps it from being repeated until a new
  // text is set.
  if (ink_set_pending_ != 0) {
    keep(WriteFeature(FeatureLabelOf(ink_set_), ink_set_));
    ink_set_pending_ = 0;
  }
  if (spot_color_pending_ != 0) {
    keep(WriteFeature(FeatureLabelOf(spot_color_), spot_color_));
    spot_color_pending_ = 0;
  }
  // A colour device that is not grey already prints the job's RGB colours: only a device left in grey
  // is switched, so that a device whose own model is not CMYK keeps it. The other way round only a device
  // printing with its CMYK inks is switched to grey: the job's colours are greys already, and a device of
  // another model (a converter to RGB documents) would start its output again.
  if (cmyk_ != 0) {
    keep(WriteFeature("*ColorModel CMYK",
                      "currentpagedevice /ProcessColorModel get /DeviceGray eq "
                      "{<< /ProcessColorModel /DeviceCMYK >> setpagedevice} if"));
  } else {
    keep(WriteFeature("*ColorModel Gray",
                      "currentpagedevice /ProcessColorModel get /DeviceCMYK eq "
                      "{<< /ProcessColorModel /DeviceGray >> setpagedevice} if"));
  }
  return result;
}

// The colour options: all of them in the set-up; at a page, those that differ from the set-up's or from
// the previous page's, so that a page stands alone and the next page undoes what it changed.
int16_t GPSWriter::WriteColorOptions(bool setup) {
  // The flag is not lowered after writing, so once options are set every later page goes through
  // the comparison below.
  if (color_options_pending_ == 0) return 0;
  int16_t result = 0;
  for (size_t k = 0; k < color_options_.size(); ++k) {
    const std::string& text = color_options_[k];
    // A text the model does not have for an option is left out.
    if (text.empty()) continue;
    // Both comparisons are needed. With A in the set-up and B on page 1, page 1 writes B because
    // it differs from the set-up. Page 2, back at A, must write it because the last page had B,
    // and a page 3 with A writes nothing.
    if (!setup && text == setup_color_options_[k] && text == last_color_options_[k]) continue;
    if (const int16_t r = WriteFeature(FeatureLabelOf(text), text); r != 0 && result == 0) result = r;
  }
  if (setup) setup_color_options_ = color_options_;
  last_color_options_ = color_options_;
  return result;
}

// Each text runs between begin and end of the standard set's dictionary, so its definitions land
// there. WriteProcSet(0) must have been called before, as it writes the set under that name.
int16_t GPSWriter::WriteFontProcSets() {
  int16_t result = 0;
  std::string standard;
  GetProcSetName(0, standard);
  for (const FontProcSet& set : kFontProcSets) {
    std::string text = "%%BeginResource: procset " + std::string(set.name) + "\r\n" + standard + " begin\r\n";
    text += set.text();
    text += "end\r\n%%EndResource\r\n";
    if (const int16_t r = WriteText(text); r != 0 && result == 0) result = r;
  }
  font_procsets_ = 1;
  return result;
}

int16_t GPSWriter::WriteCustomScreen() {
  // This text already has the form WriteFeature looks for, so it is not wrapped a second time. The
  // Install procedure is run by the device itself when the request takes effect.
  const std::string request =
      "[{\r\n<<\r\n/PostRenderingEnhance false\r\n/Install\r\n{\r\n"
      "/DefaultColorRendering600 /ColorRendering findresource setcolorrendering\r\n"
      "/DefaultHalftone600 /Halftone findresource sethalftone\r\n"
      "{} settransfer false setstrokeadjust\r\n}\r\n>> setpagedevice\r\n} stopped cleartomark";
  int16_t result = WriteFeature("*CustomScreen True", request);
  char screen[64];
  // Turns the tenths back into decimals: 1060 and 450 become "106.0 45.0 ".
  std::snprintf(screen, sizeof screen, "%d.%d %d.%d ", screen_frequency_ / 10, screen_frequency_ % 10,
                screen_angle_ / 10, screen_angle_ % 10);
  std::string text = screen;
  // currentscreen leaves the present frequency, angle and spot procedure on the stack. Each "exch
  // pop" drops the number under the procedure, so setscreen gets the new frequency and angle with
  // the printer's own spot procedure.
  text += "currentscreen exch pop exch pop setscreen\r\n";
  screen_requested_ = 0;
  if (const int16_t r = WriteText(text); r != 0 && result == 0) result = r;
  return result;
}

int16_t GPSWriter::WriteDocumentHeader(bool end_of_job) {
  int16_t result = 0;
  auto keep = [&result](int16_t r) {
    if (r != 0 && result == 0) result = r;
  };
  if (end_of_job) keep(WriteBytes(&kEndOfJob, 1));
  // Goes out through WriteBytes because the leading byte 1 must arrive as it is; WriteQuoted would
  // turn it into a pair.
  if (binary_ != 0) keep(WriteBytes(reinterpret_cast<const uint8_t*>("\x01M"), 2));
  std::string header = "%!PS-Adobe-3.0\r\n";
  header += "%%Copyright: Trevan 5150 printer driver PostScript output\r\n";
  header += "%%Copyright: the prolog below is part of the driver\r\n";
  header += "%%Title: " + (title_.empty() ? std::string("Untitled Document") : title_) + "\r\n";
  // The fields marked (atend) depend on the pages and fonts still to come, and WriteTrailer
  // supplies them.
  header +=
      "%%Creator: QX/Tavik PS2 Driver\r\n"
      "%%BoundingBox: (atend)\r\n"
      "%%Pages: (atend)\r\n"
      "%%PageOrder: Special\r\n"
      "%%DocumentNeededResources: (atend)\r\n"
      "%%DocumentSuppliedResources: (atend)\r\n"
      "%%DocumentData: Clean8Bit\r\n"
      "%%LanguageLevel: 2\r\n"
      "%%EndComments\r\n\r\n"
      "%%BeginProlog\r\n";
  keep(WriteText(header));
  if (error_handler_ != 0) {
    keep(WriteString("%%BeginResource: file "));
    keep(WriteString(kErrorHandlerName));
    keep(WriteString("\r\n"));
    keep(WriteText(PSErrorHandlerText()));
    keep(WriteString("%%EndResource\r\n"));
  }
  // The standard set comes first because the font procedures are defined inside its dictionary.
  keep(WriteProcSet(0));
  keep(WriteProcSet(1));
  keep(WriteFontProcSets());
  keep(WriteString("%%EndProlog\r\n\r\n%%BeginSetup\r\n"));
  keep(WriteColorSetup());
  if (level2_check_ != 0) {
    // A printer that does not know languagelevel counts as level 1. The check is written once and
    // then switched off.
    keep(WriteString("[{\r\n/languagelevel where{pop languagelevel}{1}ifelse 1 eq"
                     "{(Error: This job will only work on a level 2 PostScript compatible printer) show}if\r\n"
                     "} stopped cleartomark\r\n"));
    level2_check_ = 0;
  }
  keep(WritePageDevice());
  keep(WriteColorOptions(true));
  // Taken after the settings were written, so it matches what the printer was told. Pages are
  // measured against this copy, not against the changing device_.
  setup_device_ = device_;
  setup_written_ = 1;
  if (screen_requested_ != 0 && screen_on_ != 0) keep(WriteCustomScreen());
  // Both sets were written in the prolog, so these calls only open their dictionaries, which stay
  // open for the pages.
  keep(BeginProcSet(0));
  keep(BeginProcSet(1));
  // The def stores into the dictionary opened last, so this line has to follow the two begins.
  keep(WriteString("/pagegstatesave gstate def\r\n%%EndSetup\r\n"));
  return result;
}

int16_t GPSWriter::WriteProcSet(int32_t index) {
  if (index < 0 || index > kResendStandard) return kNoProcSet;
  const uint32_t bit = 1u << index;
  // A set is sent once a job. The index kResendStandard is the exception: it writes the standard
  // set again whether or not it was sent.
  if (index != kResendStandard && (sent_ & bit) != 0) return 0;
  const ProcSet& set = kProcSets[index == kResendStandard ? 0 : index];
  int16_t result = 0;
  auto keep = [&result](int16_t r) {
    if (r != 0 && result == 0) result = r;
  };
  keep(WriteString("%%BeginResource: procset "));
  // The text follows directly after the literal name on the same line, so it has to continue that
  // definition.
  keep(WriteText(std::string(set.name) + " " + set.version + " " + set.revision + "\r\n/" + set.name + " "));
  keep(WriteText(set.text()));
  keep(WriteString("%%EndResource\r\n"));
  sent_ |= bit;
  return result;
}

int16_t GPSWriter::GetProcSetName(int32_t index, std::string& name) {
  // An index equal to the count is accepted and gives the empty name of the end entry, while a
  // larger one is an error.
  if (index < 0 || index > kProcSetCount) {
    name.clear();
    return kNoProcSet;
  }
  name = kProcSets[index].name;
  return 0;
}

// Sends the set first when it has not gone out yet, since a begin on an undefined name would fail.
// Opening a set that is already open adds no second begin.
int16_t GPSWriter::BeginProcSet(int32_t index) {
  if (index < 0 || index >= kProcSetCount) return kNoProcSet;
  int16_t result = WriteProcSet(index);
  const uint32_t bit = 1u << index;
  if ((open_ & bit) != 0) return result;
  // With the stack full, no begin is written and the set is not marked open, so EndProcSet will
  // not write an end for it either.
  if (depth_ >= static_cast<int32_t>(stack_.size())) return result;
  if (const int16_t r = WriteText(std::string(kProcSets[index].name) + " begin\r\n"); r != 0 && result == 0)
    result = r;
  open_ |= bit;
  stack_[static_cast<size_t>(depth_++)] = index;
  return result;
}

int16_t GPSWriter::EndProcSet(int32_t index) {
  if (index < 0 || index >= kProcSetCount) return kNoProcSet;
  const uint32_t bit = 1u << index;
  // The end operator closes whichever dictionary is on top, so it is written only when that is the
  // one asked for. Sets must therefore be closed in the reverse of the order they were opened.
  if ((open_ & bit) == 0 || depth_ == 0 || stack_[static_cast<size_t>(depth_ - 1)] != index) return 0;
  open_ &= ~bit;
  --depth_;
  return WriteString("end\r\n");
}

// Device requests come before the gsave, since setpagedevice starts a new graphics state; what is
// set after it is undone by the grestore in EndPage.
int16_t GPSWriter::BeginPage() {
  ++page_number_;
  int16_t result = 0;
  auto keep = [&result](int16_t r) {
    if (r != 0 && result == 0) result = r;
  };
  keep(WriteText("%%Page: " + Format("%d %d\r\n", page_number_, page_number_)));
  // The page's media box; the document's box is their union.
  const int32_t width = std::max(device_.page_width, 0), height = std::max(device_.page_height, 0);
  // The union takes each side by itself: pages of 612 by 792 and 842 by 595 give a document box of
  // 842 by 792.
  box_width_ = std::max(box_width_, width);
  box_height_ = std::max(box_height_, height);
  keep(WriteText("%%PageBoundingBox: 0 0 " + Format("%d %d\r\n", width, height)));
  keep(WriteString("%%BeginPageSetup\r\n"));
  // Has to run before WritePageDevice, because it only raises flags and writes nothing.
  RaiseKeysUnlikeSetup();
  keep(WritePageDevice());
  keep(WriteColorOptions(false));
  keep(WriteString("gsave\r\n"));
  // The erasepage comes after the inverted transfer so that the empty page is inverted too;
  // otherwise only the drawn marks would be.
  if (inverse_transfer_ != 0) keep(WriteString("{1 exch sub} settransfer erasepage\r\n"));
  keep(WriteString("/MOVE 1 def\r\n%%EndPageSetup\r\n"));
  return result;
}

int16_t GPSWriter::EndPage() {
  int16_t result = WriteOperator(PSOp("AS"), true);
  // The grestore pairs with the gsave of BeginPage. The string printed by "=" goes back to the
  // host as a progress message, "%%[Page: 3]%%" for page 3.
  if (const int16_t r = WriteText("grestore\r\n(%%[Page: " + std::to_string(page_number_) + "]%%) =\r\n%%PageTrailer\r\n");
      r != 0 && result == 0)
    result = r;
  return result;
}

int16_t GPSWriter::WriteTrailer(bool end_of_job) {
  int16_t result = 0;
  auto keep = [&result](int16_t r) {
    if (r != 0 && result == 0) result = r;
  };
  keep(WriteString("%%Trailer\r\n"));
  // Settles the fields the header marked (atend), so it can only run after the last page.
  keep(WriteText("%%BoundingBox: 0 0 " + Format("%d %d\r\n", box_width_, box_height_)));
  keep(WriteString("%%DocumentNeededResources:\r\n"));
  for (const std::string& font : needed_fonts_) keep(WriteText("%%+ font " + font + "\r\n"));
  keep(WriteString("%%DocumentSuppliedResources:\r\n"));
  if (error_handler_ != 0) keep(WriteText(std::string("%%+ file ") + kErrorHandlerName + "\r\n"));
  for (int32_t i = 0; i < kProcSetCount; ++i) {
    // Lists only the sets that were really sent, read from the bits WriteProcSet leaves in sent_.
    if ((sent_ & (1u << i)) == 0) continue;
    const ProcSet& set = kProcSets[i];
    keep(WriteText(std::string("%%+ procset ") + set.name + " " + set.version + " " + set.revision + "\r\n"));
  }
  if (font_procsets_ != 0) {
    for (const FontProcSet& set : kFontProcSets) keep(WriteText(std::string("%%+ procset ") + set.name + "\r\n"));
  }
  for (const std::string& font : supplied_fonts_) keep(WriteText("%%+ font " + font + "\r\n"));
  keep(EndProcSet(0));
  keep(EndProcSet(1));
  // The count is the number of BeginPage calls since Reset.
  keep(WriteText("%%Pages: " + std::to_string(page_number_) + "\r\n"));
  keep(WriteString("(%%[LastPage]%%) =\r\n%%EOF\r\n"));
  if (end_of_job) keep(WriteBytes(&kEndOfJob, 1));
  return result;
}

int16_t GPSWriter::WritePageMatrix() {
  int16_t result = WriteOperator(PSOp("AF"), true);
  auto keep = [&result](int16_t r) {
    if (r != 0 && result == 0) result = r;
  };
  const GPSPageDevice& d = device_;
  // Maps x to the page width minus x, so on a page 612 wide 0 and 612 change places. It is written
  // before the move and the rotation and so mirrors the finished page.
  if (mirror_ != 0) keep(WriteText(Format("[-1 0 0 1 %d 0] concat\r\n", d.page_width, 0)));
  int32_t tx = 0, ty = 0, rotation = 0;
  switch (d.orientation) {
    case 1:
      if (d.rotate_landscape != 0) {
        rotation = 90;
      } else {
        // The page size was already swapped for landscape, so the origin goes to the top left
        // corner just as in portrait.
        ty = d.page_height;
      }
      break;
    case 2:
      // The move to the right edge brings the page back into view after the half turn, which would
      // otherwise put it at negative x.
      tx = d.page_width;
      rotation = 180;
      break;
    case 3:
      if (d.rotate_landscape != 0) {
        rotation = 270;
      } else {
        tx = d.page_width;
        rotation = 180;
      }
      break;
    default:
      ty = d.page_height;
      break;
  }
  // Zero offsets and a zero rotation are left out, with the operators that would take them.
  if (tx != 0 || ty != 0) {
    keep(WriteInt(tx));
    keep(WriteInt(ty));
    keep(WriteOperator(PSOp("AE"), true));
  }
  if (rotation != 0) {
    keep(WriteReal(static_cast<float>(rotation)));
    keep(WriteOperator(PSOp("AD"), true));
  }
  // A resolution that is not positive falls back to 600, which also keeps the divisions below from
  // dividing by zero.
  const float xr = d.x_resolution > 0 ? static_cast<float>(d.x_resolution) : 600.0f;
  const float yr = d.y_resolution > 0 ? static_cast<float>(d.y_resolution) : 600.0f;
  keep(WriteReal(72.0f / xr));
  // 72 over the resolution turns device dots into points: 600 dpi gives .1200 across and -.1200
  // down. The minus makes y grow downwards from the origin set above.
  keep(WriteReal(-72.0f / yr));
  keep(WriteOperator(PSOp("AC"), true));
  return result;
}
