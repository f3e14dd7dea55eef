#pragma once
// The job-control-language node of the chain. At document start it writes the PJL job header into the
// job's output channel (one write of the whole header text), at document end the trailer; page and
// drawing commands pass it by. Its children are the PJL add-on proxies that the parent attaches for a
// job; they get the document start and end.
//
// What the header holds is decided by the job's settings (the document sub-state 246 of the node's
// current state, which the parent shares with it), by the node's configuration and by the printer
// settings of the driver context that issued the job. The writers of the line families (comments, job
// accounting, usage, finishing and output bins, job retention, ...) live in pjlattr.cpp.
//
// Outside text never shapes the header: quoted values hold printable characters only (else they are left
// out, or replaced by "?" in the user-name lines), raw PJL lines (setting 240 and the extension lines of
// 985) are split at their line ends and only "@PJL " lines of printable characters go out, each ended with
// CR LF. The job-storage PIN goes out in HOLDKEY, because the printer needs it, and nowhere else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/state.h"
#include "printer/periphcomp.h"

class GDriverContext;
class GOSVersion;
struct GDateTime;

class GPJL : public GPeripheralComposite {
  DRV_PERSISTENT_CLASS(GPJL, GPeripheralComposite, classid::kPJL)

 public:
  static constexpr uint32_t kVersion = 1;
  // Result of a document start without a usable output channel.
  static constexpr int16_t kNoChannel = 601;

  // The five rows of the usage line's product codes: the first model number found in the model name
  // gives its code.
  struct ProductRow {
    const char* model;
    const char* code;
  };
  static constexpr ProductRow kProductCodes[5] = {
      {"5150dtn", "TVDN"}, {"5150dt", "TVDT"}, {"5150n", "TVNW"}, {"5150", "TV51"}, {"5100", "TV50"},
  };
  // The 11-byte device-management request that heads the DMINFO value, as 22 hexadecimal digits.
  static constexpr const char* kDmInfoRequest = "0400040101020d10010115";
  // The checksum of the usage line covers at most this many bytes of a text.
  static constexpr size_t kCrcTextLimit = 99;
  // The UTF-8 form of a retention user name is made from at most this many UTF-16 units.
  static constexpr size_t kUtf8Units = 16;

  GPJL();
  explicit GPJL(const int32_t& id);
  GPJL(std::string name, GState* default_state, GObject* configuration, const int32_t& id,
       int32_t addon_list_id, int32_t addon_kind, int32_t addon_mode);
  GPJL(const GPJL& other);
  GPJL& operator=(const GPJL&) = delete;
  ~GPJL() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  GPeripheral* Clone() const override;
  GObject* DeepCopy() const override { return Clone(); }
  int16_t Accept(MPeripheralHooks& visitor) override;

  // Document start, document end and abort are played on the node (unless setting 579 is 0); every
  // other command passes unchanged and unlooked-at.
  GCountedPtr Submit(const GCountedPtr& command) override;
  void OnConfigurationChanged(GPeripheral* source) override;
  uint32_t GetTransformFlags() override { return 0; }

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;
  int16_t VisitValueAttribute(GValueAttribute*) override { return 0; }
  int16_t VisitStringAttribute(GStringAttribute*) override { return 0; }
  int16_t VisitEnumAttribute(GEnumAttribute*) override { return 0; }
  int16_t VisitRangeAttribute(GRangeAttribute*) override { return 0; }
  int16_t VisitOstrel(GPeripheral*) override { return 0; }
  int16_t VisitPcl5e(GPeripheral*) override { return 0; }
  int16_t VisitPostScript(GPeripheral*) override { return 0; }
  // Keeps a copy of the media in the media state.
  int16_t VisitMedia(GMedia* media) override;

  const std::string& GetJobName() const { return job_name_; }
  GState* GetMediaState() const { return media_.As<GState>(); }

  // Every byte a tab or at least 0x20, and no double quote (the empty text is printable).
  static bool IsPrintable(std::string_view text);
  // CRC-16 (reflected polynomial 0xA001, initial 0) of at most kCrcTextLimit bytes; 0 becomes 0xFFFF.
  static uint16_t ComputeStringCrc16(std::string_view text);
  // The text converted to UTF-16 in the code page of the symbol-set type (the system's ANSI code page for
  // a negative type), then its first kUtf8Units units as UTF-8; empty without a code-page service.
  static std::string EncodeUtf8(std::string_view text, int code_page_type);
  // The raw PJL of a setting in its safe form: the lines that start "@PJL " and hold printable bytes
  // (double quotes allowed), each ended with CR LF.
  static std::string SafePjlLines(std::string_view raw);
  // "OS Info:" with the platform name and the version and build pairs of the record.
  static void BuildOsInfoComment(std::string& text, const GOSVersion& version);

  // ---- the line writers (pjlattr.cpp) ----------------------------------------------------------------
  // The settings the writers read: the document state, the node's configuration, the printer settings of
  // the originating context (any may be none).
  struct Sources {
    GObject* document = nullptr;
    GObject* configuration = nullptr;
    GObject* printer = nullptr;
  };
  void WriteComments(std::string& text, const Sources& in);
  void WriteJobAccounting(std::string& text, const Sources& in);
  void WriteUsage(GDocumentStart* command, std::string& text, const Sources& in);
  bool WriteManualDuplex(std::string& text, const Sources& in, int16_t duplex_unit);
  void WriteGrayScale(std::string& text, const Sources& in);
  void WriteFinishing(std::string& text, const Sources& in);
  void WriteDefaultOutputBin(std::string& text, const Sources& in);
  void WriteOutputBin(std::string& text, const Sources& in, int16_t bin);
  void WriteStaplerBin(std::string& text, int16_t bin, bool stapling);
  void WriteFaceDelivery(std::string& text, const Sources& in);
  void WriteStackerStapler(std::string& text, const Sources& in, int16_t kind, int16_t stacker);
  void WriteMultiFunctionFinisher(std::string& text, const Sources& in);
  void WritePunch(std::string& text, const Sources& in);
  void WriteCovers(std::string& text, const Sources& in);
  void WriteImageShift(std::string& text, const Sources& in);
  void WriteDuplicateJob(std::string& text, const Sources& in);
  // Whether it wrote the job-retention lines.
  bool WriteJobRetention(std::string& text, const Sources& in, GDocumentStart* command);
  void WriteDmInfo(std::string& text, const Sources& in);
  void WriteExtraDryTime(std::string& text, const Sources& in);
  void WriteMediaWidthSensor(std::string& text, const Sources& in);
  void WriteSmoothing(std::string& text, const Sources& in);
  void WriteContentOrientation(std::string& text, const Sources& in);

 private:
  void AddSubStates(GState* state);
  // The header text from step 1 to the language line, one step after the other.
  void BuildHeader(GDocumentStart* command, std::string& text);
  void WriteJobName(GDocumentStart* command, std::string& text);
  void WriteUserName(std::string& text, const Sources& in);
  void WritePanelMessage(std::string& text, const Sources& in);
  void WriteCopies(std::string& text, const Sources& in);
  void WriteRawPjl(std::string& text, const Sources& in);
  void WriteResolutionEnhancement(std::string& text, const Sources& in);
  void WriteDuplex(std::string& text, const Sources& in);
  void WritePrintOnBack(std::string& text, const Sources& in);
  void WritePrintQuality(std::string& text, const Sources& in);
  void WriteJobDateTime(std::string& text, const Sources& in);
  void WriteInkOptions(std::string& text, const Sources& in);
  void WritePageProtect(std::string& text, const Sources& in);
  void WritePaper(std::string& text, const Sources& in, GDriverContext* context);
  void WriteTray1Media(std::string& text, const Sources& in);
  void WriteResolution(std::string& text, const Sources& in);
  void WriteEdgeToEdge(std::string& text, const Sources& in);
  void WriteDateTime(std::string& text, const std::string& item_template, const GDateTime& local, int16_t bias);
  int16_t WriteText(const std::string& text);

  GCountedPtr media_;
  std::string job_name_;
};

// The driver context that issued a job (the originator of its document start), or none.
GDriverContext* OriginatorContext(GDocumentStart* command);
// The printer port of that context as narrow text; nothing without one.
std::optional<std::string> OriginatorPort(GDocumentStart* command);
