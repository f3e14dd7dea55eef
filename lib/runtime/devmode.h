#pragma once
// The driver's DEVMODE: the 220-byte public part that applications and the spooler know, followed by a
// 952-byte private part that carries the whole job settings tree, serialised and zlib-compressed, so
// that every driver choice survives a trip through an application or the spooler. The public fields
// are kept in step with the settings in both directions.
//
// DEVMODEs come from anywhere. Every DEVMODE handed in is given together with the number of bytes that
// really lie behind the pointer; the size fields and the private header are checked against each other
// and against that count before anything of it is read, and the settings blob is only ever expanded
// into a bounded buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/object.h"
#include "winplat/spooler.h"

class GAttributeComposite;
class GCompactSettingsCodec;
class GCustomMediaSize;
class GDriverContext;
class GPrinterEnvironment;

// The whole DEVMODE of this driver as it lies in memory (little-endian, no padding).
struct GDevModeRecord {
  DEVMODEW pub;
  uint16_t totalSize;      // 1172
  uint16_t headerSize;     // 46
  uint8_t driverName[32];  // low bytes of the driver name's UTF-16 units, zero-padded
  uint32_t appFlags;       // the job's application flags, carried unchanged
  int16_t timeZoneBias;    // minutes, carried unchanged
  uint16_t version;        // 4
  uint16_t revision;       // 50
  uint16_t blobLength;     // meaningful bytes of the blob
  uint16_t blobCapacity;   // 902
  uint8_t blob[902];       // compressed settings; a first byte of 0 means no settings are stored
};
static_assert(sizeof(GDevModeRecord) == 1172, "DEVMODE of the driver");
static_assert(offsetof(GDevModeRecord, totalSize) == 220 && offsetof(GDevModeRecord, driverName) == 224 &&
                  offsetof(GDevModeRecord, appFlags) == 256 && offsetof(GDevModeRecord, timeZoneBias) == 260 &&
                  offsetof(GDevModeRecord, version) == 262 && offsetof(GDevModeRecord, blobLength) == 266 &&
                  offsetof(GDevModeRecord, blobCapacity) == 268 && offsetof(GDevModeRecord, blob) == 270,
              "private header offsets");

namespace devmode {
constexpr uint16_t kTotalSize = 1172;
constexpr uint16_t kPublicSize = 220;
constexpr uint16_t kPrivateHeaderSize = 46;
constexpr uint16_t kPrivateBlobSize = 906;
constexpr uint16_t kDriverExtra = kPrivateHeaderSize + kPrivateBlobSize;  // 952
constexpr uint16_t kBlobCapacity = 902;
constexpr uint16_t kPrivateVersion = 4;
constexpr uint16_t kPrivateRevision = 50;
constexpr uint16_t kDriverVersion = 24;
// Size of the memory stream that the settings tree is serialised into.
constexpr size_t kSerialBufferSize = 4096;
// The dmDefaultSource value that means "the source of the form".
constexpr int16_t kFormSource = 15;
// The tray id of automatic selection in the settings.
constexpr int16_t kAutomaticTray = 19;
// Application flags: public-only DEVMODE, monochrome for colour applications, paper size from media.
constexpr int kPublicOnlyFlags = 0x40100;
constexpr int kMonochromeFlag = 0x80;
constexpr int kPaperSizeFlag = 0x200;
// ReadSettingsBlob flags: the blob holds the full persisted form; the blob is LZW-compressed.
constexpr int kReadPersisted = 1;
constexpr int kReadLzw = 4;

// The DEVMODEs a job prints with: a public part of at least the oldest public size, and at most 64 KB in
// all (public and private part). The document event that starts a job refuses any other, so the check of
// whether a DEVMODE prints refuses it too, with the fault of its header (kHeaderFault in the mask, which
// no dmFields bit uses).
constexpr size_t kOldestPublicSize = 156;
constexpr size_t kLargestDevMode = 64 * 1024;
constexpr uint32_t kHeaderFault = 0x80000000u;
// Beside DM_DUPLEX in that mask: two-sided printing is refused for the paper's size, which the printer's
// duplex unit does not take (no dmFields bit uses it either).
constexpr uint32_t kDuplexPaperFault = 0x40000000u;
// A booklet (of the private part's settings) on a printer that prints no sheet on both sides: no public
// field is at fault.
constexpr uint32_t kBookletFault = 0x20000000u;
bool HeaderPrints(size_t dmSize, size_t dmDriverExtra);

// Makes a two-sided job one-sided, wherever two-sided printing is dropped (by the DEVMODE on a printer
// without the means, by the job on paper its sheets cannot take): no duplex and, where the model reverses
// jobs by how their sheets stack (1116), the page order that the same choice has on a one-sided job. That
// order is read against the duplex setting: a two-sided job's "stacks in order" (the only order the sheet
// lets two-sided printing have) is a one-sided job's front to back, and its reverse stays the reverse.
// Nothing changes on a job that is one-sided already; true when something changed.
bool MakeOneSided(GObject* settings);
}  // namespace devmode

// A DEVMODE handed in from outside, made safe to read: the public fields the caller's dmSize really
// covers (the others zero, their dmFields bits cleared) and, when dmDriverExtra and the bytes passed
// allow it, the private part.
struct GCallerDevMode {
  GDevModeRecord record{};
  // Private bytes really taken from the caller (0 when there is no private part to read).
  size_t privateBytes = 0;
  // Blob bytes that the caller's private part really holds.
  size_t BlobBytes() const { return privateBytes > 50 ? privateBytes - 50 : 0; }
};

// Reads a caller's DEVMODE of `bytes.size()` bytes; false when it is too short or its dmSize does not
// fit the bytes passed.
bool ReadCallerDevMode(std::span<const uint8_t> bytes, GCallerDevMode& out);

// The bits of dmFields for whose fields a public part of `dmSize` bytes has room.
uint32_t FieldsCoveredBy(size_t dmSize);

class GDevModeBase {
 public:
  virtual ~GDevModeBase() = default;
  static constexpr uint16_t TotalSize() { return devmode::kTotalSize; }
  static constexpr uint16_t PublicSize() { return devmode::kPublicSize; }
  static constexpr uint16_t PrivateHeaderSize() { return devmode::kPrivateHeaderSize; }
  static constexpr uint16_t PrivateBlobSize() { return devmode::kPrivateBlobSize; }
};

class GDevMode : public GDevModeBase {
 public:
  explicit GDevMode(GDriverContext* context);
  GDevMode(const GDevMode& other);
  GDevMode& operator=(const GDevMode&) = delete;
  ~GDevMode() override;

  // Binds the object to a context and takes its driver and printer names.
  virtual int Attach(GDriverContext* context);
  // Writes the held DEVMODE into the caller's buffer: 1, or 0 (nothing written) when the buffer is
  // smaller than the DEVMODE.
  virtual int CopyOut(std::span<uint8_t> out);
  // Merges a caller's DEVMODE into the held settings and DEVMODE: 1; 0 when the DEVMODE is missing or
  // its sizes do not fit the bytes passed. A blob of an earlier form is brought to the model's current
  // layout; an empty one leaves the settings of the held blob. A settings blob that does not read in any
  // form (damaged) leaves the held settings (the printer's) to stand for it, with the caller's public
  // fields taken over them, as for a DEVMODE of another driver: PrivatePartDropped then answers 1.
  virtual int Merge(std::span<const uint8_t> caller);
  // 1 when the last merge took the caller's public fields alone, its private part not reading.
  int PrivatePartDropped() const { return privateDropped_; }
  // 0 when a caller's DEVMODE is one of this driver's whose private part does not read (a merge takes
  // its public fields alone): its settings do not read in any form, or its private part is missing, cut or
  // of a damaged header while the public part is this driver's (its size and driver version) and names
  // this printer or the driver; else 1.
  int PrivatePartReads(std::span<const uint8_t> caller);
  // 1 when the last merge moved a tray of the caller's settings that the printer has not installed to
  // automatic selection.
  int TraysMovedToAutomatic() const { return traysMoved_; }
  // 1 when the last merge turned the caller's two-sided printing (or booklet) off, the printer having
  // neither its duplex unit nor manual duplex.
  int SidesDropped() const { return sidesDropped_; }
  // The custom sizes the printer takes, in tenths of a millimetre (dmPaperWidth and dmPaperLength's range).
  void CustomSizeRange(int32_t* minWidth, int32_t* minLength, int32_t* maxWidth, int32_t* maxLength);
  virtual int CopyFrom(const GDevMode& other);
  // Public fields and blob from the tree (a deep copy is held), or from the held tree when none is
  // given. 0 when the tree does not fit the blob: the length word and blob then keep what they held.
  virtual int Store(GAttributeComposite* settings);
  virtual int SettingsToPublic(GAttributeComposite* settings, GDevModeRecord& dm);
  virtual int PublicToSettings(const GDevModeRecord& dm, GAttributeComposite* settings);
  std::u16string GetDeviceName() const;
  std::string GetDriverName() const;
  // 1 when the caller's DEVMODE carries this driver's private part.
  virtual int IsCompatible(const GCallerDevMode& dm);
  const GDevModeRecord& GetDevMode() const { return *dm_; }
  GDevModeRecord& GetDevMode() { return *dm_; }
  GAttributeComposite* GetSettings() const;
  uint16_t GetSize() const { return TotalSize(); }
  int IsFromPrinter() const { return fromPrinter_; }
  int16_t GetXResolution();
  int16_t GetYResolution();
  // The length of the compressed settings written into the DEVMODE's blob, or 0.
  virtual uint16_t WriteSettingsBlob(GDevModeRecord& dm, GAttributeComposite* settings);
  // The tree in the blob of a DEVMODE whose blob really holds `blobBytes` bytes, or none.
  virtual GCountedPtr ReadSettingsBlob(const GDevModeRecord& dm, size_t blobBytes, int flags);
  // The settings tree as the blob keeps it before compression; false when it cannot be written.
  bool SerializeSettings(GAttributeComposite* settings, std::vector<uint8_t>* serial);
  // The expanded bytes of the blob (ReadSettingsBlob's flags); false when it holds none or does not expand.
  bool ExpandSettingsBlob(const GDevModeRecord& dm, size_t blobBytes, int flags, std::vector<uint8_t>* serial);
  // The settings tree of expanded blob bytes, or none; `whole` says whether the reading took every byte
  // and met no damage.
  GCountedPtr DecodeSettings(std::span<const uint8_t> serial, int flags, bool* whole = nullptr);
  virtual void ApplyColorAppFlag();
  virtual int FixCollate();
  virtual uint16_t SpecVersion() const { return DM_SPECVERSION; }
  static constexpr uint16_t DriverVersion() { return devmode::kDriverVersion; }
  // 1 when every public field checked is valid; the mask collects the dmFields bits of bad fields.
  virtual int ValidatePublicFields(const GDevModeRecord& dm, int mode, uint32_t* badFields);
  // Whether the duplex unit turns the DEVMODE's paper (always, where the printer would turn it by hand).
  bool DuplexUnitTakesPaper(const DEVMODEW& p, GObject* printer);
  // Same dmSize, same dmDriverExtra and the same bytes (the bytes passed must cover them).
  int Equals(std::span<const uint8_t> caller) const;
  int IsEMFDatatype() const { return emf_; }
  virtual int SetDefaults();
  virtual int QualityToResolution(GAttributeComposite* settings, int16_t code, int16_t* x, int16_t* y,
                                  int16_t* mode);
  virtual int FindPrintQuality(GAttributeComposite* settings, int16_t x, int16_t y, int16_t* code);
  // The form of that name for the validation of DM_FORMNAME: 1 when found.
  virtual int FindFormResolution(const std::u16string& name, int16_t x, int16_t y, int16_t angle);
  virtual int MediaNameForSource(GObject* printerSettings, int16_t source, std::string* name);
  virtual int SourceForMediaName(GObject* printerSettings, const std::string& name, int16_t* source);

  uint32_t GetAppFlagsWord() const { return dm_->appFlags; }
  void SetAppFlagsWord(uint32_t flags) { dm_->appFlags = flags; }
  int16_t GetTimeZoneBias() const { return dm_->timeZoneBias; }
  void SetTimeZoneBias(int16_t bias) { dm_->timeZoneBias = bias; }
  GDriverContext* GetContext() const { return context_; }
  // The codec of the compact mode, borrowed; none: the compact form can be neither written nor read.
  void SetCodec(GCompactSettingsCodec* codec) { codec_ = codec; }
  // The compact mode of the model (setting 940 of 366 of 359), looked up once.
  int16_t CompactMode();

 protected:
  // The size of a media of the model at an angle and resolution, in dots, from the context's media
  // sizes; 0 when the media is not listed or there is no context.
  virtual int GetMediaSize(int16_t mediaId, int16_t angle, int16_t xRes, int16_t yRes, int32_t* width,
                           int32_t* height);
  // The printable-form check of a paper code for the validation: 1 when the paper may be used.
  virtual int IsPaperPrintable(int16_t angle, int16_t xRes, int16_t yRes, int check, int16_t paperCode);
  // The legacy forms of a blob brought to the model's current layout, or none.
  GCountedPtr ReadLegacyBlob(const GDevModeRecord& dm, size_t blobBytes);
  void HoldSettings(GCountedPtr settings);
  // Each page group's tray that the printer has not installed (a DEVMODE made on a model with more
  // trays, or before the device sheet took the tray out) becomes automatic selection, as the Paper page
  // shows it; 1 when one changed. Nothing changes where the printer lists no paper-handling devices.
  int SelectInstalledTrays(GObject* settings);
  // Two-sided printing and the booklet are turned off where the printer has neither its duplex unit nor
  // manual duplex (a DEVMODE made before the device sheet took them out), the job made one-sided as
  // devmode::MakeOneSided makes it; 1 when it changed.
  int DropTwoSidedWithoutMeans(GAttributeComposite* settings);
  // Whether the printer prints sheets on both sides at all: by its duplex unit or by hand.
  static bool PrintsTwoSided(GObject* printer);
  void SetFromPrinter(int flag) { fromPrinter_ = flag; }
  void SetEMF(int flag) { emf_ = flag; }
  void WriteDriverName();

  GDriverContext* context_ = nullptr;
  std::unique_ptr<GDevModeRecord> dm_;

 private:
  // The steps of PublicToSettings, one per public field or group of fields.
  void OrientationToSettings(const DEVMODEW& p, GAttributeComposite* settings, GObject* printerSettings);
  void SourceToSettings(const DEVMODEW& p, GAttributeComposite* settings, GObject* printerSettings);
  void ResolutionToSettings(const DEVMODEW& p, GAttributeComposite* settings, GObject* printerSettings);
  void ResolutionEntryToSettings(GAttributeComposite* settings, GObject* printerSettings, int16_t x, int16_t y);
  void PaperToSettings(const DEVMODEW& p, GAttributeComposite* settings);
  void CustomSizeToSettings(const DEVMODEW& p, GAttributeComposite* settings);
  // The custom size, in tenths of a millimetre, that a DEVMODE of the first custom code gives the job: its
  // own width and length brought into the model's limits, or without them the default paper's size.
  // False when neither is known.
  bool CustomSizeOf(const DEVMODEW& p, GAttributeComposite* settings, int32_t* width, int32_t* length);
  void ColorToSettings(const DEVMODEW& p, GAttributeComposite* settings);
  void ColorMatchingToSettings(const DEVMODEW& p, GAttributeComposite* settings);
  void DuplexToSettings(const DEVMODEW& p, GAttributeComposite* settings);
  void CollationToSettings(const DEVMODEW& p, GAttributeComposite* settings, GObject* printerSettings);

  int fromPrinter_ = 0;
  int16_t compact_ = -1;
  GCompactSettingsCodec* codec_ = nullptr;
  GCountedPtr settings_;
  int emf_ = 0;
  int privateDropped_ = 0;
  int traysMoved_ = 0;
  int sidesDropped_ = 0;
};

// The DEVMODE of a printer environment: starts from the DEVMODE the spooler keeps for the printer and
// knows the printer's spooler forms.
class GDevModeNT : public GDevMode {
 public:
  GDevModeNT(GPrinterEnvironment* environment, HANDLE printer);

  int CopyOut(std::span<uint8_t> out) override;
  int SettingsToPublic(GAttributeComposite* settings, GDevModeRecord& dm) override;
  int PublicToSettings(const GDevModeRecord& dm, GAttributeComposite* settings) override;
  int FindFormResolution(const std::u16string& name, int16_t x, int16_t y, int16_t angle) override;
  // Takes the printer's stored DEVMODE when it is one of this driver's; 1 when taken.
  int ReadPrinterDevMode(HANDLE printer);
  // 1 when the printer's stored DEVMODE was refused: not of this driver's layout, or its settings do not
  // read whole (the tree read does not write the same bytes again) or make no DEVMODE again. The object
  // then starts from the defaults, as for a printer without a DEVMODE of its own.
  int IsStoredDamaged() const { return rebuilt_; }
  // The printer's stored DEVMODE when it is of another form (its public fields only, or another layout)
  // whose fields merge: the object holds the defaults with those fields, and a caller that makes the
  // settings anew merges these bytes again. Empty otherwise.
  std::span<const uint8_t> StoredOtherForm() const { return storedOther_; }
  // 1 for a DEVMODE of this driver's layout.
  static int IsValid(std::span<const uint8_t> dm);
  // 1 when a caller's DEVMODE prints on the printer: each public field it sets is checked, and the mask
  // collects the dmFields bits of those that do not (0 with the mask devmode::kHeaderFault for a DEVMODE
  // whose header the job's start refuses or that does not read).
  // A tray of the model that the printer has not installed passes where the job takes automatic
  // selection instead. Then the trays and paper types of its settings: a tray that cannot take its
  // type fails with the mask DM_DEFAULTSOURCE | DM_MEDIATYPE, a booklet on a printer that prints no
  // sheet on both sides with devmode::kBookletFault.
  int CheckPrintable(std::span<const uint8_t> dm, uint32_t* badFields);
  // The form of that name: its 1-based position; 1 when found and the environment took its record.
  int FindFormByName(const std::u16string& name, int32_t* index, int16_t x, int16_t y, int16_t angle, int scaling);
  int FindFormForOrientation(const std::u16string& name, int32_t* index, int scaling);
  // The DEVMODE with the paper it prints on here. A paper code that is no built-in form's stands for a
  // saved size when the DEVMODE also names it (DM_FORMNAME, a name that is no built-in form's) and
  // measures it (DM_PAPERWIDTH and DM_PAPERLENGTH): the code is kept while its form has that name, else
  // the form of that name is taken, else the size as the job's custom size. Other DEVMODEs come back as
  // they are.
  GDevModeRecord ResolveSavedSize(const GDevModeRecord& dm);

 private:
  // The settings of the stored DEVMODE just taken when they read whole and make a DEVMODE again.
  GCountedPtr ReadStoredSettings();

  GPrinterEnvironment* environment_;
  int rebuilt_ = 0;
  std::vector<uint8_t> storedOther_;
};

// A size saved in the Custom Paper Size dialog is coded by its place in the form list (as a setting, the
// media id 0x3FFF + place), which a form deleted in front of it changes; what keeps such a code keeps the
// size's name and measurements beside it, in a custom size of that code.
//
// The named custom size with the code among the children of `sizes` (a Quick Set entry, the settings'
// list 276); none without one.
GCustomMediaSize* FindCarriedSize(GObject* sizes, int16_t code);
// The setting `id` of `settings` (the paper or the fit target paper) on the printer, where it is a saved
// size that `sizes` carries: its code is kept while the form at its place has its name, else the form of
// that name is taken, else the size as the job's own size (mediaid::kFirstCustom, with the custom width and
// length). A job has one size of its own: where the paper is on it already, the fit target keeps the size
// it carries, recoded to the code of a target's own size (see FindOwnTargetSize). 1 when the setting was
// written.
int ResolveSavedSizeSetting(GPrinterEnvironment* environment, GObject* sizes, GObject* settings, int32_t id);

// The size of its own that the fit target of `settings` keeps among the children of `sizes`: the named size
// of the code that stands for it (the last code of the saved sizes' range), while the printer has no form
// at that place. None otherwise.
GCustomMediaSize* FindOwnTargetSize(GPrinterEnvironment* environment, GObject* sizes, GObject* settings);

// Empties the list of sizes but for the size of its own that the fit target of `settings` keeps: no form
// of the printer gives it back.
void KeepOnlyOwnTargetSize(GPrinterEnvironment* environment, GObject* sizes, GObject* settings);
