/*
 * Drives a PCL XL stream from the commands of a job: document start, page end, document end, abort
 * and pass-through each become operators written into stream_. That buffer empties through Flush
 * into WriteToChannel, while the raw job strings go to WriteToChannel directly, so the buffer has
 * to be flushed before them to keep the bytes in order. A failed write is kept in output_error_
 * until a command handler hands it back through TakeStreamError. Header, session and data source
 * are opened at document start, in that order, and CloseSession ends the last two at document end
 * or abort.
 */
#include "pclxl/ostrel.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/attrib.h"
#include "core/trace.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/dither.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "graphics/passthru.h"
#include "pclxl/xlops.h"
#include "runtime/drvctx.h"

namespace {

// Application flag that asks for protocol class 2.0.
constexpr int kAppFlagProtocol20 = 0x2000;

// The fixed notice of the stream header's comment.
constexpr char kNotice[] = "Trevan 5150 PCL XL driver";

const GValueAttribute* Value(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

// An attribute that is present with value 0 gives 0; `absent` is used only when the tree has no
// value attribute of that id.
int16_t ValueOr(GObject* tree, int32_t id, int16_t absent) {
  const GValueAttribute* v = Value(tree, id);
  return v != nullptr ? v->GetValue() : absent;
}

}  // namespace

// Codes 8192 to 8447 are never handed out by this step: 8191 is followed by 8448, and 8448 by
// 8449. The sum is cut to 16 bits, so 65535 is followed by 0.
void GOstrelFontCodeRemapper::AdvanceNextCode() {
  uint16_t next = static_cast<uint16_t>(GetNextCode() + 1);
  if (next == 8192) next = 8448;
  SetNextCode(next);
}

// ---- construction -----------------------------------------------------------------------------------------

GOstrel::GOstrel() : stream_(XLStreamCreate(kStreamBufferSize, this, 0)) {}

GOstrel::GOstrel(std::string name, GState* default_state, GObject* configuration, const int32_t& id)
    : GPDLDevice(std::move(name), default_state, configuration, id),
      stream_(XLStreamCreate(kStreamBufferSize, this, 0)) {
  SetDownloadedFonts(std::make_unique<GOstrelDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GOstrelFontCodeRemapper>());
  // Called for its side effect: the base looks the list up once and keeps it for later calls.
  GetDeviceFontList();
}

// The stream is made anew because it reports to the object it was created with; sharing it would
// send this copy's bytes through the other device. Bytes still buffered in the other device are
// not copied, and members missing from the list, such as text_, start at their defaults. The base
// copies neither font list nor remapper, so the body makes them.
GOstrel::GOstrel(const GOstrel& other)
    : GPDLDevice(other),
      XLStreamSink(),
      stream_(XLStreamCreate(kStreamBufferSize, this, 0)),
      reserved_(other.reserved_),
      output_error_(other.output_error_),
      writing_(other.writing_),
      x_resolution_(other.x_resolution_),
      y_resolution_(other.y_resolution_),
      color_(other.color_),
      pattern_scaling_(other.pattern_scaling_),
      resolution_mode2_(other.resolution_mode2_),
      raster_mode_(other.raster_mode_),
      raster_setting_(other.raster_setting_),
      dither_(other.dither_),
      dither_hold_(other.dither_hold_),
      edge_to_edge_(other.edge_to_edge_),
      current_point_(other.current_point_),
      page_sides_(other.page_sides_),
      duplex_mode_(other.duplex_mode_) {
  SetDownloadedFonts(std::make_unique<GOstrelDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GOstrelFontCodeRemapper>());
  GetDeviceFontList();
}

GOstrel::~GOstrel() = default;

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GOstrel::StoreSize() const { return GPDLDevice::StoreSize() + 20; }

// The order and widths must match Restore, and StoreSize must count them: 4 for the version, 2 + 2
// for the two shorts, 4 for writing_, 2 + 2 for the resolutions and 4 for color_ make its 20
// bytes.
void GOstrel::Store(GValueOutStream& s) const {
  GPDLDevice::Store(s);
  s.PutULong(kVersion);
  s.PutShort(reserved_);
  s.PutUShort(static_cast<uint16_t>(output_error_));
  s.PutLong(writing_);
  s.PutUShort(x_resolution_);
  s.PutUShort(y_resolution_);
  s.PutLong(color_);
}

void GOstrel::Restore(GValueInStream& s) {
  GPDLDevice::Restore(s);
  // With another version the device keeps its stream, font list and fields; only a matching one
  // replaces them.
  if (!RestoreVersion(s, kVersion)) return;
  stream_.reset(XLStreamCreate(kStreamBufferSize, this, 0));
  SetDownloadedFonts(std::make_unique<GOstrelDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GOstrelFontCodeRemapper>());
  GetDeviceFontList();
  int16_t reserved = 0;
  uint16_t error = 0, x = 0, y = 0;
  int32_t writing = 0, color = 0;
  // Read into locals first, so that a stream that ends early leaves all six fields as they were,
  // although the output stream, font list and remapper are already new.
  if (!s.GetShort(reserved) || !s.GetUShort(error) || !s.GetLong(writing) || !s.GetUShort(x) || !s.GetUShort(y) ||
      !s.GetLong(color))
    return;
  reserved_ = reserved;
  output_error_ = static_cast<int16_t>(error);
  writing_ = writing;
  x_resolution_ = x;
  y_resolution_ = y;
  color_ = color;
}

bool GOstrel::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto* o = dynamic_cast<const GOstrel*>(other);
  // Resolution, write state and pending error take no part, so devices that differ only in those
  // compare equal.
  return o != nullptr && GPDLDevice::Equals(other) && reserved_ == o->reserved_ && color_ == o->color_ &&
         current_point_.x == o->current_point_.x && current_point_.y == o->current_point_.y;
}

// ---- chain node -------------------------------------------------------------------------------------------

int16_t GOstrel::Accept(MPeripheralHooks& visitor) { return visitor.VisitOstrel(this); }

void GOstrel::Reset() {
  ReleaseOwnChannel(false);
  GPeripheralComposite::Reset();
  SetDownloadedFonts(std::make_unique<GOstrelDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GOstrelFontCodeRemapper>());
  // -1 stands apart from the 0 that document start puts in page_sides_.
  page_sides_ = -1;
  duplex_mode_ = -1;
}

// ---- output path ------------------------------------------------------------------------------------------

int32_t GOstrel::Flush(XLStream* stream, uint32_t, uint8_t* buffer, int32_t count) {
  if (count > 0 && buffer != nullptr) WriteToChannel(buffer, static_cast<uint32_t>(count));
  // The buffer is emptied even when the write failed, so later operators still find full room; the
  // failure itself travels in the result and in output_error_.
  if (stream != nullptr) {
    stream->cursor = stream->buffer.get();
    stream->free = stream->size;
  }
  return output_error_;
}

void GOstrel::WriteToChannel(const uint8_t* bytes, uint32_t count) {
  WriteToJobChannel(bytes, count, writing_, output_error_, "PCL XL");
}

// Hands an error out once: after a failed write the first call answers its code and the next
// answers 0. writing_ is not touched, so output that has stopped stays stopped.
int16_t GOstrel::TakeStreamError() {
  const int16_t error = output_error_;
  output_error_ = 0;
  return error;
}

void GOstrel::WriteJobStrings() {
  // The strings bypass the buffer, so operators already in it must reach the channel first.
  XLStreamFlush(stream_.get());
  GObject* strings = GetSubState(attrid::kDocumentState)->FindById(attrid::kRawStrings);
  if (strings == nullptr) return;
  auto write = [this](GObject* item) {
    if (const auto* text = dynamic_cast<const GStringAttribute*>(item)) {
      const std::string& bytes = text->GetString();
      WriteToChannel(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
  };
  // The setting may be one string or a collection of them; items of a collection that are not
  // strings are skipped.
  if (strings->IsKindOf(GStringAttribute::kClassId)) {
    write(strings);
    return;
  }
  std::unique_ptr<GIterator> it = strings->CreateIterator();
  while (it != nullptr && it->Next()) write(it->Current());
}

void GOstrel::ResetTextState() { text_ = GOstrelTextState(); }

void GOstrel::CloseSession() {
  if (GDownloadedFontList* fonts = GetDownloadedFonts()) fonts->ReleaseAll();
  // Closed in the reverse of the order in which OnDocumentStart opened them. The operators only
  // enter the buffer, so the caller must flush afterwards, before the channel is released.
  XLOpCloseDataSource(stream_.get());
  XLOpEndSession(stream_.get());
  jpeg_area_.Release();
  jpeg_strips_.Release();
}

// ---- protocol class and stream header ---------------------------------------------------------------------

void GOstrel::GetProtocolClass(uint32_t& protocol_class, uint32_t& revision) {
  GObject* config = GetConfiguration();
  const GValueAttribute* c = Value(config, attrid::kProtocolClass);
  const GValueAttribute* r = Value(config, attrid::kProtocolRevision);
  const GDriverContext* context = GetDriverContext();
  const bool forced = context != nullptr && (context->GetAppFlags() & kAppFlagProtocol20) != 0;
  // The configured pair counts only when both halves are there and the application flag does not
  // override it. Class 3 without a revision therefore gives 2.0, as does any pair under the flag.
  if (c != nullptr && r != nullptr && !forced) {
    protocol_class = static_cast<uint32_t>(c->GetValue());
    revision = static_cast<uint32_t>(r->GetValue());
    return;
  }
  protocol_class = 2;
  revision = 0;
}

bool GOstrel::HasProtocolClass(uint32_t protocol_class, uint32_t revision) {
  uint32_t c = 0, r = 0;
  GetProtocolClass(c, r);
  // The revision matters only within the same class: 3.0 satisfies a request for 2.1, but 2.1 does
  // not satisfy 3.0.
  return c > protocol_class || (c == protocol_class && r >= revision);
}

void GOstrel::WriteStreamHeader(bool plain) {
  uint32_t protocol_class = 0, revision = 0;
  GetProtocolClass(protocol_class, revision);
  std::string comment;
  if (!plain) {
    comment = std::string(" ") + kNotice + ".";
    std::string version;
    const auto* text = FindKind<GStringAttribute>(GetSubState(attrid::kDocumentState), attrid::kModelName);
    if (text != nullptr) {
      const std::string& s = text->GetString();
      // Keeps the text from the last semicolon on, semicolon included: "Model;1.2" gives " ;1.2".
      // A name without one adds no version at all.
      const size_t semicolon = s.rfind(';');
      if (semicolon != std::string::npos) {
        version.assign(1, ' ');
        version.append(s, semicolon, std::string::npos);
      }
    } else {
      uint32_t first = 0, second = 0;
      GetLibraryVersion(first, second);
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, " Version %u.%u.%u.%u", first >> 16, first & 0xFFFFu, second >> 16,
                    second & 0xFFFFu);
      version = buffer;
    }
    // The version text comes from the settings: it must not end the header line, and it gets the room
    // the notice leaves in the comment's area.
    version.erase(std::remove_if(version.begin(), version.end(), [](char ch) { return ch == '\r' || ch == '\n'; }),
                  version.end());
    // The notice with its leading space and full stop takes 27 characters. The subtraction is
    // unsigned, so a longer notice must still fit the area less one, or the room wraps to a huge
    // value and the cut no longer happens.
    const size_t room = kHeaderCommentArea - 1 - comment.size();
    comment += version.substr(0, room);
  }
  XLWriteStreamHeader(stream_.get(), protocol_class, revision, comment.data(),
                      static_cast<uint32_t>(comment.size()));
}

int GOstrel::AcceptPassThrough(std::string_view text) {
  const GValueAttribute* mode = Value(GetConfiguration(), attrid::kPassThroughAcceptance);
  // In mode 1 the text is not looked at; only the protocol class decides. In other modes, or
  // without the setting, the text must contain an exclamation mark.
  if (mode != nullptr && mode->GetValue() == 1) return HasProtocolClass(3, 0) ? 1 : 0;
  return text.find('!') != std::string_view::npos ? 1 : 0;
}

void GOstrel::RemoveFont(const std::string& font_name) {
  // The operator takes a 16-bit length, so a longer name is cut at 65535 bytes rather than having
  // its length wrap.
  XLOpRemoveFont(stream_.get(), reinterpret_cast<const uint8_t*>(font_name.data()),
                 static_cast<uint16_t>(std::min<size_t>(font_name.size(), 0xFFFF)));
  // The text state must not go on naming a font the printer no longer has.
  if (font_name == text_.font_name) text_.font_name = "No Font";
}

// ---- document ---------------------------------------------------------------------------------------------

int16_t GOstrel::OnDocumentStart(GDocumentStart* command) {
  // The base sets up the channel and the memory budget, so on failure nothing is written and no
  // session is begun.
  if (const int16_t r = GPDLDevice::OnDocumentStart(command); r != 0) return r;
  WriteStreamHeader(false);

  GState* doc = GetSubState(attrid::kDocumentState);
  // The setting is inverted: 0 turns colour on, anything else off. Without it color_ keeps its
  // earlier value.
  if (const GValueAttribute* v = Value(doc, attrid::kPrintColorAsGray)) color_ = v->GetValue() == 0 ? 1 : 0;
  edge_to_edge_ = ValueOr(doc, attrid::kEdgeToEdge, 0) == 1 ? 1 : 0;
  x_resolution_ = 600;
  y_resolution_ = 600;
  if (GObject* resolution = doc->FindById(attrid::kResolution)) {
    const GValueAttribute* x = Value(resolution, attrid::kResolutionX);
    const GValueAttribute* y = Value(resolution, attrid::kResolutionY);
    // Both axes are needed; with only one given, the resolution stays 600 by 600.
    if (x != nullptr && y != nullptr) {
      x_resolution_ = static_cast<uint16_t>(x->GetValue());
      y_resolution_ = static_cast<uint16_t>(y->GetValue());
    }
  }
  pattern_scaling_ = ValueOr(doc, attrid::kPatternScaling, 0) == 1 ? 1 : 0;
  if (ValueOr(doc, attrid::kResolutionMode, 0) == 2) resolution_mode2_ = 1;
  if (const GValueAttribute* v = Value(doc, attrid::kRasterMode)) raster_mode_ = v->GetValue();
  duplex_mode_ = ValueOr(doc, attrid::kDuplex, 0);
  // Comes after the raster mode was read because the compression setting overrides it. Lossless
  // gives 4, or 0 when the printer settings carry the zero-mode attribute; automatic gives 512 on
  // port kinds 1 and 2 and 4 on kind 3; most compression gives 512. Other combinations leave the
  // mode alone. A missing port kind counts as 3, so automatic then gives 4.
  if (const GValueAttribute* v = Value(doc, attrid::kRasterCompression)) {
    raster_setting_ = v->GetValue();
    const int16_t port_kind = ValueOr(doc, attrid::kPortKind, 3);
    if (raster_setting_ == kLosslessCompression) {
      GDriverContext* context = GetDriverContext();
      GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
      raster_mode_ = printer != nullptr && printer->FindById(attrid::kRasterModeZero) != nullptr ? 0 : 4;
    } else if (raster_setting_ == kAutomaticCompression && (port_kind == 1 || port_kind == 2)) {
      raster_mode_ = 512;
    } else if (raster_setting_ == kAutomaticCompression && port_kind == 3) {
      raster_mode_ = 4;
    } else if (raster_setting_ == kMostCompression) {
      raster_mode_ = 512;
    }
  }

  // Must precede the matrix search below, which reads the same configuration that this mapping
  // works on.
  MapJobSettingThroughTable(GetOriginator(), GetConfiguration());
  dither_ = nullptr;
  dither_hold_.Reset();
  if (GObject* matrices =
          GetConfiguration() != nullptr ? GetConfiguration()->FindById(attrid::kDitherMatrices) : nullptr) {
    const bool special = ValueOr(doc, attrid::kDitherSpecialMode, 0) == 1 && ValueOr(doc, attrid::kInkSaving, 0) == 1;
    // Only the low byte of the resolution mode and of the dither key takes part: 0x0102 searches
    // as 2.
    dither_ = FindDitherMatrix(x_resolution_, y_resolution_,
                               static_cast<int16_t>(ValueOr(doc, attrid::kResolutionMode, 0) & 0xFF),
                               static_cast<int16_t>(ValueOr(doc, attrid::kDitherKey, 0) & 0xFF),
                               ValueOr(doc, attrid::kResolutionDitherKey, 0), *matrices, -1, special);
    // dither_ is a plain pointer and dither_hold_ keeps its matrix alive. A matrix with a negative
    // reference count is used without being held.
    if (dither_ != nullptr && dither_->RefCount() >= 0) dither_hold_.Reset(dither_);
  }

  const GValueAttribute* report = Value(doc, attrid::kErrorReport);
  // Only an explicit 0 limits error reports to the back channel; a missing setting also asks for
  // the error page.
  XLOpBeginSession(stream_.get(), x_resolution_, y_resolution_, XLMeasure::Inch,
                   report != nullptr && report->GetValue() == 0 ? XLErrorReport::BackChannel
                                                                : XLErrorReport::BackChannelAndErrorPage);
  XLOpOpenDataSource(stream_.get(), XLSourceType::Default, XLDataOrg::BinaryLowByteFirst);
  last_media_source_ = -1;
  last_media_type_.clear();
  if (const GValueAttribute* v = Value(doc, attrid::kVendorJobValue))
    XLOpVendorUnique2002(stream_.get(), static_cast<uint8_t>(v->GetValue()));
  if (const GValueAttribute* v = Value(doc, attrid::kFontBudgetEnabled)) GetMemoryBudget().SetEnabled(v->GetValue());
  page_sides_ = 0;
  doc->ClearAllChanged();
  EnterDocument();
  // Tested here because WriteJobStrings flushes even when there are no strings; without them the
  // opening operators may wait in the buffer, and a failure to write them shows up at a later
  // flush.
  if (doc->FindById(attrid::kRawStrings) != nullptr) WriteJobStrings();
  return TakeStreamError();
}

int16_t GOstrel::OnDocumentEnd(GDocumentEnd*) {
  // Written while the session is still open, after everything already buffered.
  WriteJobStrings();
  LeaveDocument();
  CloseSession();
  ResetTextState();
  XLStreamFlush(stream_.get());
  started_ = 0;
  int16_t result = TakeStreamError();
  if (OwnsOutputStream() != 0) {
    const int16_t closed = ReleaseOwnChannel(true);
    // A failed close takes precedence over an earlier write error; a successful one leaves that
    // error as the result.
    if (closed != 0) result = closed;
  }
  return result;
}

int16_t GOstrel::OnPageEnd(GPageEnd*) {
  EnterDocument();
  const auto copies = static_cast<uint16_t>(ValueOr(GetSubState(attrid::kPageState), attrid::kDriverCopies, 1));
  XLOpEndPage(stream_.get(), copies);
  // Flushed at each page, so that a write failure is answered by the page end and not by a later
  // command.
  XLStreamFlush(stream_.get());
  // A path left open must not carry over, or shapes on the next page would be added to it instead
  // of painted.
  path_depth_ = 0;
  defining_clip_ = 0;
  current_media_ = nullptr;
  media_hold_.Reset();
  return TakeStreamError();
}

int16_t GOstrel::OnJobAbort(GJobAbort* command) {
  LeaveDocument();
  // Without a started document there is no session to end, so no closing operators are written.
  if (started_ != 0) {
    CloseSession();
    XLStreamFlush(stream_.get());
    path_depth_ = 0;
    started_ = 0;
    in_scan_ = 0;
    defining_clip_ = 0;
    font_name_counter_ = 0;
    use_clock_ = 0;
  }
  GPeripheral::OnJobAbort(command);
  // Comes after the flush above, which still needs the channel. The channel is deleted without
  // being closed.
  ReleaseOwnChannel(false);
  return TakeStreamError();
}

int16_t GOstrel::OnManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  // A Comment of 120 'H' characters, written as it stands.
  std::vector<uint8_t> mark;
  // 126 bytes: array tag, element type and length, then the 120 characters, then attribute tag,
  // attribute and operator. The length is stored in one byte, so the mark may not exceed 255
  // characters.
  mark.reserve(3 + kFirstHalfMarkLength + 3);
  mark.insert(mark.end(), {XLTagUByteArray, XLTagUByte, static_cast<uint8_t>(kFirstHalfMarkLength)});
  mark.insert(mark.end(), kFirstHalfMarkLength, 'H');
  mark.insert(mark.end(), {XLTagAttribute, XLCode(XLAttr::CommentData), XLCode(XLOp::Comment)});
  XLWriteRawBytes(stream_.get(), mark.data(), static_cast<uint32_t>(mark.size()));
  XLStreamFlush(stream_.get());
  // After a failed write the channel is not told of the page end; otherwise the flush has already
  // put the mark ahead of it.
  if (output_error_ != 0) return TakeStreamError();
  GOutputStream* channel = GetOutputStream();
  return channel != nullptr ? channel->EndPage() : 0;
}

int16_t GOstrel::OnPassThrough(GPassThroughCommand* command) {
  // Data meant for another device class is ignored and still answers 0. A write failure is not
  // answered here either; it stays in output_error_ for the next handler that takes it.
  if (command != nullptr && command->GetTargetClass() == classid::kOstrel) {
    XLStreamFlush(stream_.get());
    XLOpPassThrough(stream_.get(), command->GetData(), command->GetLength());
  }
  return 0;
}

// ---- registration -----------------------------------------------------------------------------------------

std::span<const GClassEntry> PclXlClassEntries() {
  // Static because the returned span only points at the array, which must outlive the call.
  static const GClassEntry kEntries[] = {GOstrel::ClassEntry()};
  return kEntries;
}
