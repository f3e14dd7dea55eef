#pragma once
// GPSWriter: the byte-level writer of the PostScript back-end. Everything goes through one 8192-byte
// buffer that is handed to the back-end's sink when it is full or flushed. It formats numbers, operator
// names, hexadecimal and ASCII85 data and quoted binary data (TBCP), and writes the fixed parts of a
// PostScript Level 2 job: the structuring comments, the prolog with the error handler and the procedure
// sets, the document set-up, each page's set-up and trailer, and the document trailer. Every line ends
// with CR LF.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the writer's full buffers go.
class GPSSink {
 public:
  virtual ~GPSSink() = default;
  virtual void Write(const uint8_t* bytes, uint32_t count) = 0;
};

// An operator name of one to four characters packed into an integer, first character in the lowest byte.
constexpr uint32_t PSOp(std::string_view name) {
  uint32_t packed = 0;
  for (size_t i = 0; i < name.size() && i < 4; ++i) packed |= static_cast<uint32_t>(static_cast<uint8_t>(name[i])) << (8 * i);
  return packed;
}

// The page-device keys the writer sends in a "setpagedevice" dictionary, each with its pending flag.
struct GPSPageDevice {
  bool deferred_pending = false;
  bool deferred = false;
  bool resolution_pending = false;
  int32_t x_resolution = 600;
  int32_t y_resolution = 600;
  bool pre_enhance_pending = false;
  int32_t pre_enhance = 1;
  int32_t orientation = 0;
  bool page_size_pending = false;
  int32_t page_width = 0;
  int32_t page_height = 0;
  bool media_type_pending = false;
  std::string media_type;
  bool manual_feed_pending = false;
  int32_t manual_feed = 0;
  bool position_pending = false;
  // kAnyPosition: the printer chooses.
  static constexpr int32_t kAnyPosition = -1;
  int32_t position = 0;
  bool copies_pending = false;
  int32_t copies = 1;
  bool collate_pending = false;
  int32_t collate = 0;
  bool duplex_pending = false;
  int32_t duplex = 0;
  int32_t tumble_inversion = 0;
  bool post_enhance_pending = false;
  int32_t post_enhance = 0;
  bool ink_saving_pending = false;
  int32_t ink_saving = 0;
  bool extended_area_pending = false;
  int32_t extended_area = 0;
  int32_t rotate_landscape = 0;
  // Raised by every setter; the dictionary is written while it is up.
  bool any_pending = false;
};

class GPSWriter {
 public:
  static constexpr uint32_t kBufferSize = 8192;
  static constexpr int16_t kNoSink = 5;
  static constexpr int16_t kFormatError = 6;
  static constexpr int16_t kNoProcSet = 4;
  static constexpr int32_t kHexLineDigits = 78;
  static constexpr int32_t kAscii85LineChars = 65;
  static constexpr int32_t kMaxTitle = 255;
  // Index of procedure set 0 that writes it again even when it was sent.
  static constexpr int32_t kResendStandard = 2;
  static constexpr uint8_t kEndOfJob = 4;
  static constexpr uint8_t kRunLengthEnd = 128;

  explicit GPSWriter(GPSSink* sink = nullptr);
  GPSWriter(const GPSWriter&) = delete;
  GPSWriter& operator=(const GPSWriter&) = delete;

  // Everything back to its initial value except the buffer's contents and the sink.
  void Reset();
  void SetSink(GPSSink* sink) { sink_ = sink; }

  // ---- bytes and numbers --------------------------------------------------------------------------------
  int16_t Flush();
  int16_t WriteString(const char* text);
  int16_t WriteText(std::string_view text);
  int16_t WriteBytes(const uint8_t* bytes, uint32_t count);
  int16_t WriteQuoted(const uint8_t* bytes, uint32_t count);
  int16_t WritePassThrough(const uint8_t* bytes, uint32_t count);
  int16_t WriteInt(int32_t value);
  int16_t WriteIntArray(const int16_t* values, uint32_t count);
  int16_t WriteReal(float value);
  int16_t WriteFontReal(float value);
  int16_t WriteOperator(uint32_t name, bool line_end);
  int16_t WriteOperand(uint32_t name);
  int16_t WriteHex(const uint8_t* bytes, uint32_t count);
  int16_t WriteHexString(const uint8_t* bytes, uint32_t count);
  int16_t WriteHexLines(const uint8_t* bytes, uint32_t count);
  int16_t WriteAscii85(const uint8_t* bytes, uint32_t count, bool final);
  int16_t BeginData(bool delimiter);
  int16_t WriteData(const uint8_t* bytes, uint32_t count);
  int16_t EndData(bool compressed, bool delimiter);
  // Text for a PostScript string: "(", ")" and "\" escaped, bytes outside printable ASCII as octal.
  static std::string EscapeString(std::string_view text);

  // ---- job structure ----------------------------------------------------------------------------------------
  int16_t WriteDocumentHeader(bool end_of_job);
  int16_t WriteProcSet(int32_t index);
  int16_t BeginProcSet(int32_t index);
  int16_t EndProcSet(int32_t index);
  static int16_t GetProcSetName(int32_t index, std::string& name);
  int16_t BeginPage();
  int16_t EndPage();
  int16_t WriteTrailer(bool end_of_job);
  // The page matrix: system matrix, mirror, the orientation's translation and rotation, and the scale
  // from device dots to points.
  int16_t WritePageMatrix();

  // ---- settings of the job --------------------------------------------------------------------------------
  // Control characters dropped, cut to 255 bytes.
  void SetTitle(std::string_view title);
  void SetBinaryOutput(bool on) { binary_ = on ? 1 : 0; }
  void SetAscii85(bool on) { ascii85_ = on ? 1 : 0; }
  bool IsBinaryOutput() const { return binary_ != 0; }
  bool IsAscii85() const { return ascii85_ != 0; }
  void SetMirrorPage(bool on) { mirror_ = on ? 1 : 0; }
  void SetInverseTransfer(bool on) { inverse_transfer_ = on ? 1 : 0; }
  void SetColorModel(bool cmyk) { cmyk_ = cmyk ? 1 : 0; }
  void SetInkSetText(std::string text);
  void SetSpotColorText(std::string text);
  // Six texts: option 0 and option 1 of text, graphics and photo.
  void SetColorOptionTexts(const std::array<std::string, 6>& texts);
  void SetErrorHandlerRequested(bool on) { error_handler_ = on ? 1 : 0; }
  void SetLevel2CheckRequested(bool on) { level2_check_ = on ? 1 : 0; }
  void SetCustomScreen(bool requested, bool on, uint16_t frequency, uint16_t angle);
  uint32_t GetCurrentRop() const { return rop_; }
  void SetCurrentRop(uint32_t rop) { rop_ = rop; }
  void SetDataLength(uint32_t length) { data_length_ = length; }
  uint32_t GetDataLength() const { return data_length_; }
  int32_t GetPageNumber() const { return page_number_; }
  uint32_t GetProcSetsSent() const { return sent_; }
  uint32_t GetProcSetsOpen() const { return open_; }
  int32_t GetOpenDepth() const { return depth_; }
  bool IsInData() const { return in_data_ != 0; }

  // ---- page device --------------------------------------------------------------------------------------------
  void SetDeferredMediaSelection(bool on);
  void SetHardwareResolution(int32_t x, int32_t y);
  void SetPreRenderingEnhance(int32_t value);
  // Raises the page-size flag when the orientation changes.
  void SetOrientation(int32_t orientation);
  int32_t GetOrientation() const { return device_.orientation; }
  void SetRotateLandscape(int32_t value) { device_.rotate_landscape = value; }
  // The media's width and height in points, stored by the orientation.
  void SetPageSize(int32_t width, int32_t height);
  void SetMediaType(std::string name);
  void SetManualFeed(int32_t value);
  // 254 and 255 are not stored.
  void SetMediaPosition(int32_t value);
  // The media source is the printer's choice again (after a page from a tray of its own): MediaPosition
  // null.
  void ClearMediaPosition();
  void SetCopies(int32_t copies);
  void SetCollate(int32_t collate);
  void SetDuplex(int32_t duplex);
  void SetTumbleInversion(int32_t value) { device_.tumble_inversion = value; }
  void SetPostRenderingEnhance(int32_t value);
  void SetInkSaving(int32_t value);
  void SetExtendedPrintArea(int32_t value);
  const GPSPageDevice& PageDevice() const { return device_; }
  int16_t WritePageDevice();

  // ---- document structure ---------------------------------------------------------------------------------
  // A device request framed as one feature: "%%BeginFeature: *Key Value", the request inside
  // "[{ ... } stopped cleartomark" (a request already framed so is written as it is), "%%EndFeature".
  int16_t WriteFeature(std::string_view label, std::string_view request);
  // The feature label of a model's request text: "*Key Value" of its first dictionary entry.
  static std::string FeatureLabelOf(std::string_view request);
  // Resources named in the trailer: fonts the job downloads and printer fonts it uses, each once.
  void AddSuppliedFont(std::string name);
  void AddNeededFont(std::string name);
  const std::vector<std::string>& SuppliedFonts() const { return supplied_fonts_; }
  // Whether the prolog holds the font procedure sets (the document header was written).
  bool HasFontProcSets() const { return font_procsets_ != 0; }
  // What the writer writes is also kept in the text while it is set (null stops).
  void SetCopy(std::string* copy) { copy_ = copy; }
  std::string* GetCopy() const { return copy_; }
  // A new document: no page box, resources or set-up yet.
  void BeginDocument();

 private:
  int16_t Put(const void* bytes, uint32_t count);
  int16_t PutChar(char c) { return Put(&c, 1); }
  int16_t FormatError();
  int16_t WriteColorSetup();
  int16_t WriteColorOptions(bool setup);
  int16_t WriteFontProcSets();
  // Raises the pending flag of each page-device key whose value differs from the set-up's.
  void RaiseKeysUnlikeSetup();
  int16_t WriteCustomScreen();
  std::string DuplexText() const;

  uint32_t sent_ = 0;
  uint32_t open_ = 0;
  std::array<int32_t, 3> stack_{};
  int32_t depth_ = 0;
  uint32_t data_length_ = 0;
  uint32_t rop_ = 0;
  int32_t screen_requested_ = 0;
  int32_t screen_on_ = 0;
  uint16_t screen_frequency_ = 1060;
  uint16_t screen_angle_ = 450;
  int32_t mirror_ = 0;
  int32_t inverse_transfer_ = 0;
  int32_t binary_ = 0;
  int32_t ascii85_ = 0;
  int32_t color_options_pending_ = 0;
  std::array<std::string, 6> color_options_;
  int32_t ink_set_pending_ = 0;
  std::string ink_set_;
  int32_t spot_color_pending_ = 0;
  std::string spot_color_;
  int32_t cmyk_ = 0;
  int32_t page_number_ = 0;
  int32_t hex_line_ = 0;
  std::string title_;
  std::array<uint8_t, kBufferSize> buffer_{};
  uint32_t capacity_ = kBufferSize;
  uint32_t fill_ = 0;
  GPSSink* sink_ = nullptr;
  GPSPageDevice device_;
  int32_t level2_check_ = 0;
  int32_t error_handler_ = 0;
  int32_t in_data_ = 0;
  uint32_t group_count_ = 0;
  uint32_t group_value_ = 0;
  int32_t ascii85_line_ = 0;
  // The colour-option texts of the set-up and of the previous page.
  std::array<std::string, 6> setup_color_options_;
  std::array<std::string, 6> last_color_options_;
  // The page-device values of the set-up, and whether it has been written.
  GPSPageDevice setup_device_;
  int32_t setup_written_ = 0;
  // The largest page box so far, in points.
  int32_t box_width_ = 0;
  int32_t box_height_ = 0;
  int32_t font_procsets_ = 0;
  std::vector<std::string> supplied_fonts_;
  std::vector<std::string> needed_fonts_;
  std::string* copy_ = nullptr;
};
