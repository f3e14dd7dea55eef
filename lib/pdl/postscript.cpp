/*
 * Turns a print job's document, page, pass-through and header commands into PostScript. The
 * handlers read settings from the document and page states and hand them to writer_, which is
 * built around this object; Write passes bytes on to the job channel, and errors wait in
 * pending_error_ until a handler returns them. OnDocumentStart only collects settings, and the
 * document header is written by the first OnPageStart, once media and tray are known. A non-zero
 * application_ps_ means the application supplies its own PostScript, so header, page setup and
 * trailer are left out. output_mode_ records whether drawing or pass-through data was sent last.
 */
#include "pdl/postscript.h"

#include <array>
#include <cmath>
#include <utility>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/coloropt.h"
#include "core/modelrec.h"
#include "core/strconv.h"
#include "core/trace.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/dither.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "graphics/passthru.h"
#include "graphics/transform.h"
#include "pdl/psencode.h"
#include "pdl/psfont.h"
#include "printer/jobctl.h"
#include "runtime/drvctx.h"
#include "runtime/media.h"

namespace {

const GValueAttribute* Value(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

// The caller's fallback decides what a missing attribute means. It is usually the ordinary case,
// such as 1 copy, but OnPageStart passes -1 for the edge-to-edge setting, where 0 is a real
// choice.
int32_t ValueOr(GObject* tree, int32_t id, int32_t absent) {
  const GValueAttribute* v = Value(tree, id);
  return v != nullptr ? v->GetValue() : absent;
}

// The value of the association whose key is the value attribute with the given value.
GObject* LookUp(GObject* table, int32_t key) {
  // A null table also ends here, since the cast of a null pointer is null. Children that are not
  // associations, or whose key is no value attribute, are passed over, and the first matching key
  // wins.
  auto* list = dynamic_cast<MPersistentComposite*>(table);
  if (list == nullptr) return nullptr;
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const auto* a = dynamic_cast<const MPersistentAssociation*>(list->ChildAt(i));
    const auto* k = a != nullptr ? dynamic_cast<const GValueAttribute*>(a->GetKey()) : nullptr;
    if (k != nullptr && k->GetValue() == key) return a->GetValue();
  }
  return nullptr;
}

// Custom paper ids count as the custom id.
constexpr int16_t kCustomPaperId = 0x4000;
// The custom id 0x4000 is 16384, so OnPageStart folds the ids 16385 to 17383 onto it before it
// searches the paper list.
constexpr int16_t kLastCustomPaperId = 17383;
// Media positions that select nothing; 253 is the manual feed.
constexpr int32_t kManualFeedPosition = 253;
constexpr int32_t kNoPosition1 = 254;
// OnPageStart also uses this value when the tray map has no entry for a source, so an unmapped
// source selects no tray.
constexpr int32_t kNoPosition2 = 255;
// Download-header code that sends the standard procedure set again.
constexpr int32_t kResendProcSetCode = 19;
// Application-flag bits.
constexpr int kKeepGraphicsStateFlag = 1 << 0;
constexpr int kBitmapFontsOnlyFlag = 1 << 30;
// Option-mode values of the colour options that take the defaults' composite.
constexpr int32_t kFirstPageDefaults = 10;
// OnPageStart passes its first-page flag along, so value 10 affects one page of the document and
// value 9 affects the pages after it.
constexpr int32_t kLaterPageDefaults = 9;

// Answers the number of quarter turns, so 270 gives 3. An angle that is not one of the three
// listed counts as upright.
int32_t OrientationOf(int32_t angle) {
  switch (angle) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
  }
}

// Converts to 1/72 inch and rounds to the nearest whole point: 5100 dots at 600 per inch give 612,
// and 7016 dots give 841.92, hence 842. A resolution of 0 answers 0 instead of dividing by it.
int32_t Points(int32_t dots, uint16_t resolution) {
  if (resolution == 0) return 0;
  return static_cast<int32_t>(std::floor(static_cast<double>(dots) / resolution * 72.0 + 0.5));
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------------------

GPostScript::GPostScript() : writer_(std::make_unique<GPSWriter>(this)) {}

GPostScript::GPostScript(std::string name, GState* default_state, GObject* configuration, const int32_t& id)
    : GPDLDevice(std::move(name), default_state, configuration, id), writer_(std::make_unique<GPSWriter>(this)) {
  // Each device has its own font list and remapper. The default constructor does not create them;
  // Restore does so for an object read back from a stream.
  SetDownloadedFonts(std::make_unique<GPSDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GPSFontCodeRemapper>());
}

// The copy gets a new writer bound to itself, because a shared one would go on sending its output
// through the original. Settings are copied, but the font list starts empty: what the original has
// downloaded is not carried over.
GPostScript::GPostScript(const GPostScript& other)
    : GPDLDevice(other),
      GPSSink(),
      writer_(std::make_unique<GPSWriter>(this)),
      reserved_(other.reserved_),
      pending_error_(other.pending_error_),
      output_enabled_(other.output_enabled_),
      x_resolution_(other.x_resolution_),
      y_resolution_(other.y_resolution_),
      color_(other.color_),
      current_point_(other.current_point_) {
  SetDownloadedFonts(std::make_unique<GPSDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GPSFontCodeRemapper>());
}

GPostScript::~GPostScript() = default;

// Puts the per-job fields back to their idle state. Output is enabled here, unlike the other
// switches, which are cleared. The writer, the font list and the remapper are not touched; Reset
// renews those itself.
void GPostScript::ResetFields() {
  current_media_ = nullptr;
  media_hold_.Reset();
  pending_error_ = 0;
  output_enabled_ = 1;
  application_ps_ = 0;
  keep_gstate_ = 0;
  bitmap_fonts_only_ = 0;
  restore_coordinates_ = 0;
  output_mode_ = kModeNone;
  stream_page_open_ = 0;
  refused_font_ = 0;
  ForgetFontSelection();
  FreeDefinedFontTable();
}

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPostScript::StoreSize() const { return GPDLDevice::StoreSize() + 20; }

// The fields after the base part take 4 + 2 + 2 + 4 + 2 + 2 + 4 = 20 bytes, the amount StoreSize
// adds. A field added here must be added there and in Restore, in the same order.
void GPostScript::Store(GValueOutStream& s) const {
  GPDLDevice::Store(s);
  s.PutULong(kVersion);
  s.PutShort(reserved_);
  s.PutShort(pending_error_);
  s.PutLong(output_enabled_);
  s.PutUShort(x_resolution_);
  s.PutUShort(y_resolution_);
  s.PutLong(color_);
}

void GPostScript::Restore(GValueInStream& s) {
  GPDLDevice::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  SetDownloadedFonts(std::make_unique<GPSDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GPSFontCodeRemapper>());
  int16_t reserved = 0, error = 0;
  int32_t enabled = 0, color = 0;
  uint16_t x = 0, y = 0;
  // Values are read into locals first, so a stream that ends early leaves all these members as
  // they were. The order of the reads must follow Store.
  if (!s.GetShort(reserved) || !s.GetShort(error) || !s.GetLong(enabled) || !s.GetUShort(x) || !s.GetUShort(y) ||
      !s.GetLong(color))
    return;
  reserved_ = reserved;
  pending_error_ = error;
  output_enabled_ = enabled;
  x_resolution_ = x;
  y_resolution_ = y;
  color_ = color;
}

// Two devices count as equal by their base part, reserved_, color_ and the current point.
// Resolution, the pending error and the output switch do not take part.
bool GPostScript::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto* o = dynamic_cast<const GPostScript*>(other);
  return o != nullptr && GPDLDevice::Equals(other) && reserved_ == o->reserved_ && color_ == o->color_ &&
         current_point_.x == o->current_point_.x && current_point_.y == o->current_point_.y;
}

// ---- chain node -------------------------------------------------------------------------------------------

int16_t GPostScript::Accept(MPeripheralHooks& visitor) { return visitor.VisitPostScript(this); }

void GPostScript::Reset() {
  // The channel is let go before the writer and the fields are cleared, with the same false
  // argument that an aborted job uses; only a normal document end passes true.
  ReleaseOwnChannel(false);
  GPeripheralComposite::Reset();
  writer_->Reset();
  ResetFields();
  SetDownloadedFonts(std::make_unique<GPSDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GPSFontCodeRemapper>());
}

// ---- output path ------------------------------------------------------------------------------------------

void GPostScript::Write(const uint8_t* bytes, uint32_t count) {
  WriteToJobChannel(bytes, count, output_enabled_, pending_error_, "PostScript");
}

// Reading the error clears it, so one failure is reported by one handler and not again by the
// next.
int16_t GPostScript::TakePendingError() {
  const int16_t error = pending_error_;
  pending_error_ = 0;
  return error;
}

// Write returns nothing to its caller, so handlers end with this call to report an error that
// arose while their text was being sent.
int16_t GPostScript::Done() { return TakePendingError(); }

void GPostScript::Op(uint32_t name) { writer_->WriteOperator(name, true); }

// PostScript takes its operands before the operator, so the number has to be written first.
void GPostScript::IntOp(int32_t value, uint32_t name) {
  writer_->WriteInt(value);
  writer_->WriteOperator(name, true);
}

// ---- document ---------------------------------------------------------------------------------------------

int16_t GPostScript::OnDocumentStart(GDocumentStart* command) {
  // An error from the base class ends the start before the writer has been given anything for this
  // document.
  if (const int16_t r = GPDLDevice::OnDocumentStart(command); r != 0) return r;
  GState* doc = GetSubState(attrid::kDocumentState);
  GPSWriter& w = *writer_;
  GObject* config = GetConfiguration();

  keep_gstate_ = 0;
  bitmap_fonts_only_ = 0;
  w.BeginDocument();
  block_texts_.clear();
  page_blocks_.clear();
  page_encodings_.clear();
  GDriverContext* context = GetDriverContext();
  if (context != nullptr) {
    const int flags = context->GetAppFlags();
    keep_gstate_ = (flags & kKeepGraphicsStateFlag) != 0 ? 1 : 0;
    bitmap_fonts_only_ = (flags & kBitmapFontsOnlyFlag) != 0 ? 1 : 0;
  }
  application_ps_ = ValueOr(doc, attrid::kDeviceValue, 0);
  // An application that sends its own PostScript also brings its own title and media choice, so
  // both are set only for documents written by the driver.
  if (application_ps_ == 0) {
    w.SetTitle(command != nullptr ? WideToNarrow(command->GetDocumentName()) : std::string());
    w.SetDeferredMediaSelection(true);
  }
  // In this and the similar blocks below, a missing attribute makes no call, and the writer keeps
  // the setting it had. The level 2 check is requested whenever the attribute exists, whatever its
  // value.
  if (const GValueAttribute* v = Value(doc, attrid::kErrorHandler)) {
    w.SetErrorHandlerRequested(v->GetValue() == 1);
    w.SetLevel2CheckRequested(true);
  }
  if (const GValueAttribute* v = Value(doc, attrid::kPrintColorAsGray)) {
    // The attribute asks for gray while color_ stands for colour, hence the inversion: any
    // non-zero value gives 0.
    color_ = v->GetValue() != 0 ? 0 : 1;
    w.SetColorModel(color_ != 0);
  }
  if (const GValueAttribute* v = Value(doc, attrid::kInkSet))
    w.SetInkSetText(LookupMappedString(attrid::kInkSetTexts, config, static_cast<uint16_t>(v->GetValue())));
  if (const GValueAttribute* v = Value(doc, attrid::kSpotColor))
    w.SetSpotColorText(LookupMappedString(attrid::kSpotColorTexts, config, static_cast<uint16_t>(v->GetValue())));
  if (const GValueAttribute* v = Value(doc, attrid::kMirrorPage)) w.SetMirrorPage(v->GetValue() == 1);
  if (const GValueAttribute* v = Value(doc, attrid::kInverseTransfer)) {
    // This block has to follow the ink, spot colour and gray settings, because it replaces their
    // results: the two texts are overwritten and colour is turned off.
    if (v->GetValue() == 1) {
      w.SetInverseTransfer(true);
      w.SetInkSetText("<< /CMYKInkSet 0 >> setpagedevice\r\n");
      w.SetSpotColorText("<< /SpotColorMatching false >> setpagedevice\r\n");
      w.SetColorModel(false);
      color_ = 0;
    } else {
      w.SetInverseTransfer(false);
    }
  }
  if (const GValueAttribute* v = Value(doc, attrid::kBinaryOutput))
    w.SetBinaryOutput(v->GetValue() == 0 && application_ps_ == 0);
  if (const GValueAttribute* v = Value(doc, attrid::kImageEncoding)) w.SetAscii85(v->GetValue() == 1);
  if (const GValueAttribute* v = Value(doc, attrid::kCustomScreen)) {
    // Value 1 uses the fixed pair of numbers. Any other value takes the stored pair, with the same
    // numbers as fallbacks, and sets the second flag.
    if (v->GetValue() == 1) {
      w.SetCustomScreen(true, false, 1060, 450);
    } else {
      w.SetCustomScreen(true, true, static_cast<uint16_t>(ValueOr(doc, attrid::kScreenFrequency, 1060)),
                        static_cast<uint16_t>(ValueOr(doc, attrid::kScreenAngle, 450)));
    }
  }
  if (const GValueAttribute* v = Value(doc, attrid::kPostScriptFontMode)) {
    // The application's bitmap-only flag overrides the font mode. Without it, mode 0 gives format
    // 8, or 1 when the context setting is non-zero; mode 2 gives 2, and the remaining modes give
    // 1.
    if (bitmap_fonts_only_ != 0) {
      truetype_format_ = 1;
    } else if (v->GetValue() == 0) {
      truetype_format_ = context != nullptr && context->GetSetting958() != 0 ? 1 : 8;
    } else {
      truetype_format_ = v->GetValue() == 2 ? 2 : 1;
    }
  }
  if (const GValueAttribute* v = Value(doc, attrid::kPostScriptFontRestriction))
    resident_font_restriction_ = static_cast<int16_t>(v->GetValue());

  x_resolution_ = 600;
  y_resolution_ = 600;
  if (GObject* resolution = doc->FindById(attrid::kResolution)) {
    const GValueAttribute* x = Value(resolution, attrid::kResolutionX);
    const GValueAttribute* y = Value(resolution, attrid::kResolutionY);
    // Both values must be present and positive, or 600 by 600 stands. A half-filled resolution is
    // not mixed with the fallback.
    if (x != nullptr && y != nullptr && x->GetValue() > 0 && y->GetValue() > 0) {
      x_resolution_ = static_cast<uint16_t>(x->GetValue());
      y_resolution_ = static_cast<uint16_t>(y->GetValue());
    }
  }
  w.SetHardwareResolution(x_resolution_, y_resolution_);
  high_resolution_ = ValueOr(doc, attrid::kResolutionMode, 0) == 2 ? 1 : 0;
  w.SetPreRenderingEnhance(high_resolution_ != 0 ? 2 : 1);
  w.SetInkSaving(ValueOr(doc, attrid::kInkSaving, 0));
  if (auto* controller = dynamic_cast<GJobController*>(GetOriginator());
      controller != nullptr && controller->GetPostScriptOption() != 0)
    w.SetTumbleInversion(1);
  // Only the duplex unit turns the sheets: without it a two-sided job is printed in two halves by the
  // driver (or one-sided) and asks the printer for no duplex, as its job header says.
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  w.SetDuplex(ValueOr(printer, attrid::kDuplexUnitInstalled, 0) != 0 ? ValueOr(doc, attrid::kDuplex, 0) : 0);
  w.SetPostRenderingEnhance(ValueOr(doc, attrid::kResolutionEnhancement, 4));
  // The printer's copies of the whole document go in the job header's PJL, as in every language: asked
  // again here, a printer that honours both would multiply them. A page's own copies (uncollated) are
  // the page's.
  const int32_t copies = ValueOr(doc, attrid::kPrinterCopies, 1);
  // The copy count decides only about collating here. OnPageStart turns collating off again when a
  // page asks for copies of its own.
  w.SetCollate(copies > 1 ? 1 : 0);
  scale_patterns_ = ValueOr(doc, attrid::kPatternScaling, 0) == 1 ? 1 : 0;
  compress_images_ = ValueOr(doc, attrid::kImageEncoding, 0) != 0 ? 1 : 0;

  // The plain pointer is cleared before the hold that may keep its object alive, so it never
  // points to a matrix that has been let go.
  dither_ = nullptr;
  dither_hold_.Reset();
  if (auto* matrices = dynamic_cast<MPersistentComposite*>(config != nullptr ? config->FindById(attrid::kDitherMatrices)
                                                                             : nullptr)) {
    GDitherMatrix* last = nullptr;
    // Takes the first matrix made for the horizontal resolution, or else the last one in the list.
    // With matrices for 300 and 1200 and a job at 600, the one for 1200 is used.
    for (uint32_t i = 0; i < matrices->GetCount() && dither_ == nullptr; ++i) {
      auto* matrix = dynamic_cast<GDitherMatrix*>(matrices->ChildAt(i));
      if (matrix == nullptr) continue;
      last = matrix;
      if (matrix->GetXResolution() == x_resolution_) dither_ = matrix;
    }
    if (dither_ == nullptr) dither_ = last;
    if (dither_ != nullptr && dither_->RefCount() >= 0) dither_hold_.Reset(dither_);
  }

  // No page has been printed yet, so these values make the first page's paper source and media
  // type count as changes and be sent.
  last_media_source_ = -1;
  tray_selected_ = 0;
  last_media_type_.clear();
  first_page_pending_ = 1;
  mapping_symbol_set_ = 0;
  stream_page_open_ = 0;
  doc->ClearAllChanged();
  EnterDocument();
  return Done();
}

int16_t GPostScript::OnDocumentEnd(GDocumentEnd*) {
  LeaveDocument();
  if (GDownloadedFontList* fonts = GetDownloadedFonts()) {
    // The total is read before the fonts are released, so that the memory budget gets back what
    // the list held.
    const uint32_t total = fonts->TotalBytes();
    fonts->ReleaseAll();
    GetMemoryBudget().Release(total);
  }
  FreeDefinedFontTable();
  block_texts_.clear();
  GState* doc = GetSubState(attrid::kDocumentState);
  if (application_ps_ == 0) writer_->WriteTrailer(ValueOr(doc, attrid::kEndOfJobTrailer, 0) == 1);
  ForgetFontSelection();
  // The trailer is still in the writer at this point. It must be flushed before the pending error
  // is taken and before the channel closes, or its errors would be missed and its bytes would come
  // too late.
  writer_->Flush();
  // The last page of the output channel ends when the channel closes, after the job's trailer; the next
  // document begins with no page begun.
  stream_page_open_ = 0;
  started_ = 0;
  int16_t result = TakePendingError();
  if (OwnsOutputStream() != 0) {
    const int16_t closed = ReleaseOwnChannel(true);
    // An error from closing the channel takes the place of an earlier write error, since one
    // result can be returned.
    if (closed != 0) result = closed;
  }
  output_mode_ = kModeNone;
  return result;
}

int16_t GPostScript::OnJobAbort(GJobAbort* command) {
  // The state is asked before LeaveDocument, which can change the answer. The writer is flushed
  // and the font counters are reset just for a document that had really started.
  const bool started = IsDocumentStarted();
  LeaveDocument();
  if (started) {
    if (GDownloadedFontList* fonts = GetDownloadedFonts()) fonts->ReleaseAll();
    writer_->Flush();
    path_depth_ = 0;
    started_ = 0;
    defining_clip_ = 0;
    font_name_counter_ = 0;
    given_font_numbers_.clear();
    use_clock_ = 0;
  }
  block_texts_.clear();
  stream_page_open_ = 0;
  GPeripheral::OnJobAbort(command);
  ReleaseOwnChannel(false);
  return TakePendingError();
}

// ---- pages ------------------------------------------------------------------------------------------------

void GPostScript::WriteColorOptionTexts(GState* doc, bool first_page) {
  GObject* options = doc->FindById(attrid::kColorOptions);
  const int32_t mode = ValueOr(doc, attrid::kColorMode, 0);
  // The defaults replace the page's options only if they exist; without them the ordinary options
  // stay in use even in these two modes.
  if ((mode == kFirstPageDefaults && first_page) || (mode == kLaterPageDefaults && !first_page)) {
    if (GObject* defaults = doc->FindById(attrid::kDefaultColorOptions)) options = defaults;
  }
  const auto* chromalis = dynamic_cast<const GChromalisAttribute*>(options);
  if (chromalis == nullptr) return;
  // Each of the three kinds has two slots, colour map first and halftone second, so kind 2 fills
  // slots 4 and 5. An option that is not set leaves its text empty.
  std::array<std::string, 6> texts;
  GObject* config = GetConfiguration();
  for (int kind = 0; kind < 3; ++kind) {
    uint16_t code = 0;
    if (chromalis->GetOption(kind, 0, code))
      texts[static_cast<size_t>(kind * 2)] = LookupMappedString(attrid::kColorMapTable, config, code);
    if (chromalis->GetOption(kind, 1, code))
      texts[static_cast<size_t>(kind * 2 + 1)] = LookupMappedString(attrid::kHalftoneTable, config, code);
  }
  writer_->SetColorOptionTexts(texts);
}

int16_t GPostScript::OnPageStart(GPageStart* command) {
  if (GOutputStream* channel = GetOutputStream()) {
    // The channel's previous page is closed here and not in OnPageEnd, because the last page has
    // to stay open for the trailer. The flush comes first so that buffered text still lands on the
    // page it belongs to.
    if (stream_page_open_ != 0) {
      writer_->Flush();
      stream_page_open_ = 0;
      if (const int16_t r = channel->EndPage(); r != 0) return r;
    }
    if (const int16_t r = channel->BeginPage(); r != 0) return r;
    stream_page_open_ = 1;
  }
  GPeripheral::OnPageStart(command);
  GPSWriter& w = *writer_;

  RestoreDefaultGraphicState();
  ForgetFontSelection();
  // Each page names again the fonts and encodings it uses.
  page_blocks_.clear();
  page_encodings_.clear();
  mapping_symbol_set_ = 0;
  GState* page = GetSubState(attrid::kPageState);
  GState* doc = GetSubState(attrid::kDocumentState);
  if (auto* transform = dynamic_cast<GAttribute*>(page->FindByClassId(classid::kTransformAttribute))) {
    // The graphic state gets its own copy, so later changes to it leave the page's transform
    // alone. It is marked as changed so that it does not pass for one already dealt with.
    auto* copy = static_cast<GAttribute*>(transform->DeepCopy());
    copy->SetChanged(1);
    if (GState* graphics = GetSubState(attrid::kGraphicState)) graphics->SetAttribute(copy);
  }

  GObject* config = GetConfiguration();
  if (application_ps_ == 0) {
    const int32_t page_copies = ValueOr(page, attrid::kDriverCopies, 0);
    // A count of 0 or 1 leaves the document's settings in force. Copies of a single page come out
    // uncollated, so collating is switched off with them.
    if (page_copies > 1) {
      w.SetCopies(page_copies);
      w.SetCollate(0);
    }
    w.SetOrientation(OrientationOf(ValueOr(page, attrid::kOrientation, 0)));
    // The tray is chosen again only when the source differs from the previous page's. The new
    // source is remembered even if the configuration has no tray map.
    if (const GValueAttribute* source = Value(page, attrid::kPaperSource);
        source != nullptr && source->GetValue() != last_media_source_) {
      last_media_source_ = static_cast<int16_t>(source->GetValue());
      if (config != nullptr && config->FindById(attrid::kPdlTrayMap) != nullptr) {
        const auto* mapped =
            dynamic_cast<const GValueAttribute*>(LookUp(config->FindById(attrid::kPdlTrayMap), last_media_source_));
        // Only the low byte of the mapped value is the position, so 0x0105 means 5. Position 253
        // then becomes media position 3 with manual feed on; 254 and 255 choose nothing.
        const int32_t position = mapped != nullptr ? (mapped->GetValue() & 0xFF) : kNoPosition2;
        if (position == kManualFeedPosition) {
          w.SetMediaPosition(3);
          w.SetManualFeed(1);
          tray_selected_ = 1;
        } else if (position != kNoPosition1 && position != kNoPosition2) {
          w.SetMediaPosition(position);
          w.SetManualFeed(0);
          tray_selected_ = 1;
        } else if (tray_selected_ != 0) {
          // A page from the printer's choice after one from a tray of its own (a front cover): the
          // earlier tray is let go, or it would feed the rest of the document.
          w.ClearMediaPosition();
          w.SetManualFeed(0);
          tray_selected_ = 0;
        }
      }
    }
  }

  // A medium set for the page takes precedence over the document's. It is kept in current_media_
  // until the page ends because SetOutputMode needs its size and origin.
  GObject* media_object = page->FindById(attrid::kMedia);
  if (media_object == nullptr) media_object = doc->FindById(attrid::kMedia);
  auto* media = media_object != nullptr && media_object->IsKindOf(GMedia::kClassId) ? dynamic_cast<GMedia*>(media_object)
                                                                                    : nullptr;
  current_media_ = media;
  media_hold_.Reset();
  if (media != nullptr) {
    if (media_object->RefCount() >= 0) media_hold_.Reset(media_object);
    const int32_t width = Points(media->GetSize().width, media->GetXResolution());
    const int32_t height = Points(media->GetSize().height, media->GetYResolution());
    const std::string& type = media->GetTypeName();
    // The media type is sent when it changes. An empty name is ignored, so the type of an earlier
    // page stays in force.
    if (!type.empty() && type != last_media_type_) {
      last_media_type_ = type;
      if (application_ps_ == 0) w.SetMediaType(type);
    }
    if (application_ps_ == 0) {
      const int32_t rotate = ValueOr(doc, attrid::kRotateLandscape, 0);
      if (rotate != 0) {
        int16_t id = media->GetId();
        if (id > kCustomPaperId && id <= kLastCustomPaperId) id = kCustomPaperId;
        const auto* listed = dynamic_cast<const GValueAttribute*>(
            LookUp(config != nullptr ? config->FindById(attrid::kPaperIds) : nullptr, id));
        const bool excluded = (listed != nullptr && listed->GetValue() < kCustomPaperId) ||
                              output_mode_ == kModePassThrough;
        if (!excluded) w.SetRotateLandscape(rotate);
      }
      w.SetPageSize(width, height);
    }
  }

  // This has to come before the block below, which clears the first-page flag that chooses between
  // the two sets of defaults.
  if (color_ == 0 || color_ == 1) WriteColorOptionTexts(doc, first_page_pending_ != 0);
  ++pages_started_;

  // The header is written once per document, at this point, so that the media, tray and copy
  // settings made above can take part in it. Pass-through documents skip it but start their mode
  // and prolog records afresh as well.
  if (first_page_pending_ != 0) {
    if (application_ps_ == 0) {
      const int32_t extended = ValueOr(page, attrid::kEdgeToEdge, -1);
      if (extended > -1) w.SetExtendedPrintArea(extended != 0 ? 1 : 0);
      w.WriteDocumentHeader(ValueOr(doc, attrid::kEndOfJobHeader, 0) == 1);
    }
    output_mode_ = application_ps_ == 0 ? kModeDrawing : kModePassThrough;
    first_page_pending_ = 0;
    type1_prolog_sent_ = 0;
    type3_prolog_sent_ = 0;
    type42_prolog_sent_ = 0;
    procset_prologs_sent_ = 0;
    FreeDefinedFontTable();
    block_texts_.clear();
  }
  if (application_ps_ == 0) w.BeginPage();

  page->ClearAllChanged();
  EnterPage();
  // The page's matrix starts as the identity. The page's own transform is then applied to it, or
  // the plain page matrix is written when there is none.
  page_ctm_ = GTransformAttribute(0, GShortPoint{0, 0}, 1.0f, 1.0f);
  if (application_ps_ == 0) {
    if (auto* transform = dynamic_cast<GTransformAttribute*>(page->FindByClassId(classid::kTransformAttribute))) {
      VisitTransform(transform);
    } else {
      w.WritePageMatrix();
    }
  }
  return Done();
}

int16_t GPostScript::OnPageEnd(GPageEnd*) {
  // Control returns to document level. The channel's page stays open and is ended by the next
  // OnPageStart or by the closing of the channel.
  EnterDocument();
  if (application_ps_ == 0) {
    writer_->EndPage();
    writer_->Flush();
  }
  path_depth_ = 0;
  defining_clip_ = 0;
  current_media_ = nullptr;
  media_hold_.Reset();
  return Done();
}

// ---- output modes, pass-through and headers -----------------------------------------------------------------

void GPostScript::SetOutputMode(int32_t mode) {
  // Asking for the current mode writes nothing, so callers may request a mode before every
  // command.
  if (mode == output_mode_) return;
  GPSWriter& w = *writer_;
  const float xr = x_resolution_ > 0 ? static_cast<float>(x_resolution_) : 600.0f;
  const float yr = y_resolution_ > 0 ? static_cast<float>(y_resolution_) : 600.0f;
  const GShortPoint origin = current_media_ != nullptr ? current_media_->GetPrintableOrigin() : GShortPoint{0, 0};
  const int32_t media_height = current_media_ != nullptr ? current_media_->GetSize().height : 0;
  // Returning to drawing undoes what entering pass-through wrote. A saved graphics state is
  // brought back by grestore alone; otherwise the two operators are repeated with inverse operands
  // in the opposite order.
  if (mode == kModeDrawing && output_mode_ == kModePassThrough) {
    if (application_ps_ != 0) w.BeginProcSet(0);
    if (keep_gstate_ != 0) {
      w.WriteString("grestore\r");
    } else if (application_ps_ != 2 && restore_coordinates_ == 1) {
      // At 600 dots per inch this is 0.12, the reciprocal of the 8.3333 written on the way in. The
      // offsets below are likewise the negatives of the earlier ones.
      w.WriteReal(72.0f / xr);
      w.WriteReal(-72.0f / yr);
      Op(PSOp("AC"));
      w.WriteInt(origin.x);
      w.WriteInt(origin.y - media_height);
      Op(PSOp("AE"));
    }
  } else if (mode == kModePassThrough) {
    // Coming from no mode there is nothing to put away, so no text is written; only the flag that
    // later switches test is set.
    if (output_mode_ == kModeNone) {
      restore_coordinates_ = 1;
    } else if (output_mode_ == kModeDrawing) {
      if (keep_gstate_ != 0) {
        w.WriteString("gsave\r");
        Op(PSOp("Y"));
      }
      if (application_ps_ != 2 && restore_coordinates_ == 1) {
        // With an origin of 100, 100 and a medium 6600 dots high, -100 and 6500 are written here,
        // and 100 and -6500 on the way back. These lines and their counterparts above must be
        // changed together.
        w.WriteInt(-origin.x);
        w.WriteInt(media_height - origin.y);
        Op(PSOp("AE"));
        w.WriteReal(xr * 0.013888889f);
        w.WriteReal(yr * -0.013888889f);
        Op(PSOp("AC"));
      }
      if (application_ps_ != 0) w.EndProcSet(0);
    }
  }
  output_mode_ = mode;
}

void GPostScript::WritePrologsOnce(bool with_encodings) {
  // One flag covers both forms, so the first call of a document decides whether encodings are
  // sent. The callers do not collide: one asks without encodings for driver documents, the other
  // with them for application PostScript.
  if (procset_prologs_sent_ != 0) return;
  std::string name;
  GPSWriter::GetProcSetName(0, name);
  writer_->WriteText(name + " begin\r\n");
  // The font prologs come with font download; the encodings of the printer's fonts are here.
  if (with_encodings) {
    for (int32_t mapping = psencoding::kWestern; mapping <= psencoding::kOwnEncoding; ++mapping) {
      writer_->WriteText(psencoding::VectorText(mapping));
      writer_->WriteString("\r\n");
    }
  }
  // Closes the dictionary opened by the begin above. Leaving it open would change where later
  // definitions are stored.
  writer_->WriteString("\r\n end\r\n");
  // The font prologs go with the first font that needs them.
  procset_prologs_sent_ = 1;
}

int16_t GPostScript::OnPassThrough(GPassThroughCommand* command) {
  if (command == nullptr || command->GetTargetClass() != classid::kPostScript) return 0;
  if (application_ps_ == 0) WritePrologsOnce(false);
  SetOutputMode(kModePassThrough);
  // The text of the mode switch must reach the channel first, because application PostScript below
  // goes around the writer and would otherwise overtake it. An empty command still performs the
  // switch.
  writer_->Flush();
  if (command->GetLength() == 0) return Done();
  if (application_ps_ == 0) {
    writer_->WritePassThrough(command->GetData(), command->GetLength());
    return Done();
  }
  // Bytes sent straight to the channel do not pass through Write, so the output switch has to be
  // tested here.
  if (output_enabled_ == 0) return Done();
  GOutputStream* channel = GetOutputStream();
  if (channel == nullptr) return Done();
  uint32_t written = 0;
  const int16_t result = channel->WriteBytes(command->GetData(), command->GetLength(), written);
  // The application's code may have set colours, fonts or a matrix of its own, so the attributes
  // remembered for the graphic state no longer describe the printer.
  if (GState* graphics = GetSubState(attrid::kGraphicState)) graphics->RemoveAll();
  return result != 0 ? result : Done();
}

// Codes 0 and 19 both answer the name of procedure set 0, as they differ only in how it is sent.
// The result is 1 for a usable name, while GetProcSetName reports success as 0.
int GPostScript::GetHeaderName(int32_t code, std::string& name) {
  name.clear();
  if (code != 0 && code != kResendProcSetCode) return 0;
  return GPSWriter::GetProcSetName(0, name) == 0 && !name.empty() ? 1 : 0;
}

int16_t GPostScript::OnDownloadHeader(GDownloadHeaderCommand* command) {
  if (command == nullptr) return Done();
  if (command->GetCode() == kResendProcSetCode) {
    writer_->WriteProcSet(GPSWriter::kResendStandard);
    return Done();
  }
  writer_->WriteProcSet(0);
  // Application PostScript gets the printer font encodings along with the procedure set, since no
  // driver header has been written for it.
  if (application_ps_ != 0) WritePrologsOnce(true);
  return Done();
}

// ---- registration -----------------------------------------------------------------------------------------

std::span<const GClassEntry> PostScriptClassEntries() {
  // The array is static because the returned span only refers to it and must stay valid after the
  // call.
  static const GClassEntry kEntries[] = {GPostScript::ClassEntry()};
  return kEntries;
}
