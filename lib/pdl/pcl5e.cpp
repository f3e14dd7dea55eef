/*
 * Builds the text of a PCL 5e job, with GL/2 drawing embedded in it, and carries it to the job's
 * output channel. Commands go from Emit through interpreter_ into stream_, whose Flush passes the
 * bytes to WriteToChannel; an error held in pending_error_ waits until a document call takes it.
 * in_gl2_ says which of the two languages the printer is reading, and EnterGL2 and LeaveGL2 switch
 * it and send the settings marked in gl2_pending_ and pcl_pending_. Fields such as
 * orientation_written_ and cursor_x_ remember what was last sent, so that a repeated setting costs
 * nothing. OnDocumentStart sets the resolution and dither matrix that later coordinate and pattern
 * work depends on.
 */
#include "pdl/pcl5e.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "core/attrib.h"
#include "core/modelrec.h"
#include "core/report.h"
#include "core/trace.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/dither.h"
#include "graphics/palette.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "graphics/passthru.h"
#include "graphics/transform.h"
#include "pdl/pcl5font.h"
#include "runtime/drvctx.h"

namespace {

// A ReportError kind that neither ends the process nor shuts the driver server down.
constexpr int kReportOnly = 0;

const GValueAttribute* Value(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

// The fallback applies when no value attribute is found; a stored 0 is returned as 0. A caller
// that passes 0 as the fallback therefore cannot tell the two cases apart.
int32_t ValueOr(GObject* tree, int32_t id, int32_t absent) {
  const GValueAttribute* v = Value(tree, id);
  return v != nullptr ? v->GetValue() : absent;
}

// Casting a double outside the int32_t range, or a NaN, is undefined in C++, so those cases are
// settled first: NaN gives 0 and large values stop at the nearest limit. Others lose their
// fraction toward zero, so -2.7 gives -2.
int32_t TruncateToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------------------

GPcl5e::GPcl5e() {
  MakeBuffers();
  MakeFontBookkeeping();
}

// Capabilities are read here because a configuration is supplied. The default constructor has none
// to read and leaves that to Restore.
GPcl5e::GPcl5e(std::string name, GState* default_state, GObject* configuration, const int32_t& id)
    : GPDLDevice(std::move(name), default_state, configuration, id) {
  MakeBuffers();
  MakeFontBookkeeping();
  ReadCapabilities();
}

// Settings are copied, but the stream, interpreter binding and font bookkeeping are built anew.
// The stream holds a pointer to the device it flushes into, so sharing it would send the copy's
// output through the original. Capabilities are read again from the copy's configuration.
GPcl5e::GPcl5e(const GPcl5e& other)
    : GPDLDevice(other),
      XLStreamSink(),
      logical_page_(other.logical_page_),
      pending_error_(other.pending_error_),
      output_enabled_(other.output_enabled_),
      x_resolution_(other.x_resolution_),
      y_resolution_(other.y_resolution_),
      color_mode_(other.color_mode_),
      device_color_mode_(other.device_color_mode_),
      scale_patterns_(other.scale_patterns_),
      medium_resolution_(other.medium_resolution_),
      compression_choice_(other.compression_choice_),
      dither_(other.dither_),
      dither_hold_(other.dither_hold_),
      raster_pattern_id_(other.raster_pattern_id_) {
  MakeBuffers();
  MakeFontBookkeeping();
  ReadCapabilities();
}

GPcl5e::~GPcl5e() = default;

// Starts with empty font lists and no selected font, so nothing downloaded or selected earlier is
// assumed to be in the printer.
void GPcl5e::MakeFontBookkeeping() {
  SetDownloadedFonts(std::make_unique<GPclDownloadedFontList>());
  SetCodeRemapper(std::make_unique<GPclFontCodeRemapper>());
  held_font_ids_.clear();
  ForgetFontSelection();
}

// This object is the sink that the stream calls back through Flush. The interpreter must be given
// the new stream straight after the reset, since the reset destroys the one it was writing to.
void GPcl5e::MakeBuffers() {
  stream_.reset(XLStreamCreate(kStreamBufferSize, this, 0));
  interpreter_.SetStream(stream_.get());
}

// Starts from a default set, so a second call leaves nothing behind from an earlier configuration.
// With no configuration or no capability list, has() answers false for each bit and the optional
// features stay off.
void GPcl5e::ReadCapabilities() {
  caps_ = GPcl5eCapabilities();
  GObject* config = GetConfiguration();
  GObject* list = config != nullptr ? config->FindById(attrid::kCapabilityList) : nullptr;
  const auto* bits = FindKind<GCapabilities>(list, attrid::kCapabilityRenderMode);
  auto has = [bits](uint32_t bit) { return bits != nullptr && bits->IsSupported(bit); };
  caps_.segmented_font_headers = has(0);
  caps_.pixel_placement = has(1);
  caps_.logical_operations = has(2);
  caps_.rotated_custom_paper = has(3);
  caps_.uncentred_custom_paper = has(4);
  caps_.quick_rectangle_fill = has(8);
  caps_.custom_paper_command = has(9);
  caps_.custom_logical_page = has(10);
  // This bit has the opposite sense: when set, it takes the duplex command away. A model without a
  // capability list therefore counts as having the command, unlike the features above.
  caps_.duplex_command = !has(11);
}

// Returns the tracked printer state to its starting values. The pending masks and the values they
// refer to must be reset together, because a clear bit means that the printer already holds the
// recorded value.
void GPcl5e::ResetDefaults() {
  pcl_pending_ = 0;
  gl2_pending_ = 0;
  in_gl2_ = 0;
  gl2_context_set_ = 0;
  user_scaling_set_ = 0;
  raster_operation_ = 240;
  pattern_transparent_ = 1;
  source_transparent_ = 1;
  clip_mode_ = 0;
  clip_mode_written_ = 0;
  palette_ = 10;
  palette_configured_ = 10;
  image_palette_.reset();
  // No real orientation or rotation is -1, so the first SetOrientation or SetRotation after a
  // reset sends its command even when the value asked for is 0.
  orientation_written_ = -1;
  rotation_written_ = -1;
  cursor_x_stale_ = 1;
  cursor_y_stale_ = 1;
  current_media_ = nullptr;
  media_hold_.Reset();
  output_enabled_ = 1;
  pending_error_ = 0;
  raster_presentation_written_ = 0;
  paper_source_written_ = -1;
  media_type_written_.clear();
  color_mode_ = GPcl5eColorMode::kMonochrome;
  device_color_mode_ = GPcl5eColorMode::kMonochrome;
  patterns_ = {};
  next_pattern_slot_ = 0;
  patterns_used_ = 0;
  pen_pattern_on_ = 0;
  ResetColourState();
  ResetVectorState();
  paint_flags_ = 0;
  fill_rule_ = 0;
  user_line_type_ = 0;
}

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPcl5e::StoreSize() const { return GPDLDevice::StoreSize() + 4 + 2 + 2 + 4 + 2 + 2 + 4 + 4; }

// The field order and widths must match Restore, and their sum must match StoreSize: 24 bytes
// after the base class's data, counting the version. Equals compares the same seven fields, so a
// field added here belongs in all four places.
void GPcl5e::Store(GValueOutStream& s) const {
  GPDLDevice::Store(s);
  s.PutULong(kVersion);
  s.PutShort(raster_pattern_id_);
  s.PutShort(pending_error_);
  s.PutLong(output_enabled_);
  s.PutUShort(x_resolution_);
  s.PutUShort(y_resolution_);
  s.PutLong(static_cast<int32_t>(color_mode_));
  s.PutLong(static_cast<int32_t>(device_color_mode_));
}

// The buffers, font lists and capabilities are rebuilt as soon as the version is accepted, since
// they are not stored. Values are read into locals first, so a stream that ends early leaves the
// seven persistent fields as they were.
void GPcl5e::Restore(GValueInStream& s) {
  GPDLDevice::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  MakeBuffers();
  MakeFontBookkeeping();
  ReadCapabilities();
  int16_t pattern = 0, error = 0;
  uint16_t x = 0, y = 0;
  int32_t enabled = 0, color = 0, device_color = 0;
  if (!s.GetShort(pattern) || !s.GetShort(error) || !s.GetLong(enabled) || !s.GetUShort(x) || !s.GetUShort(y) ||
      !s.GetLong(color) || !s.GetLong(device_color))
    return;
  // A stored number outside 0 to 2 becomes monochrome, so a 7 in the data cannot turn into an enum
  // value that no branch expects.
  auto mode = [](int32_t v) {
    return v >= 0 && v <= 2 ? static_cast<GPcl5eColorMode>(v) : GPcl5eColorMode::kMonochrome;
  };
  raster_pattern_id_ = pattern;
  pending_error_ = error;
  output_enabled_ = enabled;
  x_resolution_ = x;
  y_resolution_ = y;
  color_mode_ = mode(color);
  device_color_mode_ = mode(device_color);
}

bool GPcl5e::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto* o = dynamic_cast<const GPcl5e*>(other);
  return o != nullptr && GPDLDevice::Equals(other) && raster_pattern_id_ == o->raster_pattern_id_ &&
         pending_error_ == o->pending_error_ && output_enabled_ == o->output_enabled_ &&
         x_resolution_ == o->x_resolution_ && y_resolution_ == o->y_resolution_ && color_mode_ == o->color_mode_ &&
         device_color_mode_ == o->device_color_mode_;
}

// ---- chain node -------------------------------------------------------------------------------------------

int16_t GPcl5e::Accept(MPeripheralHooks& visitor) { return visitor.VisitPcl5e(this); }

// The channel is released before the base class and this class forget their state. ResetDefaults
// does not touch the downloaded font lists, so these are replaced separately.
void GPcl5e::Reset() {
  ReleaseOwnChannel(false);
  GPeripheralComposite::Reset();
  ResetDefaults();
  MakeFontBookkeeping();
}

// ---- output path ------------------------------------------------------------------------------------------

int32_t GPcl5e::Flush(XLStream* stream, uint32_t, uint8_t* buffer, int32_t count) {
  if (count > 0 && buffer != nullptr) WriteToChannel(buffer, static_cast<uint32_t>(count));
  if (stream != nullptr) {
    stream->cursor = stream->buffer.get();
    stream->free = stream->size;
  }
  return pending_error_;
}

void GPcl5e::WriteToChannel(const uint8_t* bytes, uint32_t count) {
  WriteToJobChannel(bytes, count, output_enabled_, pending_error_, "PCL 5e");
}

// Reads and clears in one step, so an error is reported by one document call and does not fail the
// next one again.
int16_t GPcl5e::TakePendingError() {
  const int16_t error = pending_error_;
  pending_error_ = 0;
  return error;
}

// The arguments belong to the selected template, so the template is chosen first, then filled,
// then written. The output lands in stream_ and reaches the channel at the next flush.
void GPcl5e::Emit(const char* text, std::initializer_list<int32_t> arguments) {
  interpreter_.Select(text);
  interpreter_.SetArguments(arguments);
  interpreter_.Emit();
}

// Skips the template interpreter but uses the same stream, so the bytes keep their place among
// commands already emitted.
void GPcl5e::WriteBytes(const uint8_t* bytes, uint32_t count) { XLWriteRawBytes(stream_.get(), bytes, count); }

// Strings in the document state take precedence over those in the configuration; the two sets are
// not combined.
GObject* GPcl5e::RawStrings() {
  if (GObject* strings = GetSubState(attrid::kDocumentState)->FindById(attrid::kRawStrings)) return strings;
  return GetConfiguration() != nullptr ? GetConfiguration()->FindById(attrid::kRawStrings) : nullptr;
}

// The strings go straight to the channel, past stream_, so the buffer is flushed first; otherwise
// they would overtake commands emitted earlier. The flush happens even when there are no strings.
// The attribute may be a single string or a collection, and items of other kinds in a collection
// are passed over.
void GPcl5e::WriteRawStrings() {
  XLStreamFlush(stream_.get());
  GObject* strings = RawStrings();
  if (strings == nullptr) return;
  auto write = [this](GObject* item) {
    if (const auto* text = dynamic_cast<const GStringAttribute*>(item)) {
      const std::string& bytes = text->GetString();
      WriteToChannel(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    }
  };
  if (strings->IsKindOf(GStringAttribute::kClassId)) {
    write(strings);
    return;
  }
  std::unique_ptr<GIterator> it = strings->CreateIterator();
  while (it != nullptr && it->Next()) write(it->Current());
}

// Text counts as PCL if it contains an escape byte anywhere. Empty text and plain text without one
// give 0.
int GPcl5e::AcceptPassThrough(std::string_view text) { return text.find('\x1b') != std::string_view::npos ? 1 : 0; }

// This visitor and the three after it mark the attribute as handled without writing a command. The
// document settings used here are looked up by id in OnDocumentStart instead.
int16_t GPcl5e::VisitValueAttribute(GValueAttribute* attribute) {
  if (attribute != nullptr) attribute->SetChanged(0);
  return 0;
}
int16_t GPcl5e::VisitStringAttribute(GStringAttribute* attribute) {
  if (attribute != nullptr) attribute->SetChanged(0);
  return 0;
}
int16_t GPcl5e::VisitRangeAttribute(GRangeAttribute* attribute) {
  if (attribute != nullptr) attribute->SetChanged(0);
  return 0;
}
int16_t GPcl5e::VisitEnumAttribute(GEnumAttribute* attribute) {
  if (attribute != nullptr) attribute->ClearAllChanged();
  return 0;
}

// ---- document ---------------------------------------------------------------------------------------------

int16_t GPcl5e::OnDocumentStart(GDocumentStart* command) {
  if (const int16_t r = GPDLDevice::OnDocumentStart(command); r != 0) return r;
  if (!stream_) {
    // No output buffer: the job cannot be written. Reported as the library reports memory, without
    // ending the process, and the document fails.
    ReportError(kReportOnly, errid::kOutOfMemory, "pcl5e", __LINE__, "");
    return static_cast<int16_t>(errid::kOutOfMemory);
  }
  GState* doc = GetSubState(attrid::kDocumentState);

  // 600 by 600 stands unless both axes are present and positive. A tree with only one usable axis
  // keeps the default for both, so the two are never mixed.
  x_resolution_ = 600;
  y_resolution_ = 600;
  if (GObject* resolution = doc->FindById(attrid::kResolution)) {
    const GValueAttribute* x = Value(resolution, attrid::kResolutionX);
    const GValueAttribute* y = Value(resolution, attrid::kResolutionY);
    if (x != nullptr && y != nullptr && x->GetValue() > 0 && y->GetValue() > 0) {
      x_resolution_ = static_cast<uint16_t>(x->GetValue());
      y_resolution_ = static_cast<uint16_t>(y->GetValue());
    }
  }
  scale_patterns_ = ValueOr(doc, attrid::kPatternScaling, 0) == 1 ? 1 : 0;
  medium_resolution_ = ValueOr(doc, attrid::kResolutionMode, 0) == 2 ? 1 : 0;
  compression_choice_ = static_cast<int16_t>(ValueOr(doc, attrid::kRasterMode, 0));
  duplex_written_ = static_cast<int16_t>(ValueOr(doc, attrid::kDuplex, 0));

  MapJobSettingThroughTable(GetOriginator(), GetConfiguration());
  // dither_ may point into what dither_hold_ keeps, so it is cleared before the hold is released.
  // A job for which no matrix is found then runs with dither_ null, which DitherWidth allows for.
  dither_ = nullptr;
  dither_hold_.Reset();
  if (GObject* matrices =
          GetConfiguration() != nullptr ? GetConfiguration()->FindById(attrid::kDitherMatrices) : nullptr) {
    const bool special = ValueOr(doc, attrid::kDitherSpecialMode, 0) == 1 && ValueOr(doc, attrid::kInkSaving, 0) == 1;
    GDitherMatrix* found =
        FindDitherMatrix(x_resolution_, y_resolution_, static_cast<int16_t>(ValueOr(doc, attrid::kDitherKey, 0)),
                         static_cast<int16_t>(ValueOr(doc, attrid::kResolutionMode, 0)),
                         static_cast<int16_t>(ValueOr(doc, attrid::kResolutionDitherKey, 0)), *matrices, -1, special);
    if (found != nullptr && ValueOr(doc, attrid::kPrintColorAsGray, 0) == 3) {
      // The negated matrix is the job's own: the model's matrix stays as it is.
      auto* negated = static_cast<GDitherMatrix*>(found->DeepCopy());
      // Each threshold is mirrored around 128: 1 becomes 255, 100 becomes 156 and 128 stays. A
      // cell of 0 gives 256, which the cast to eight bits turns back into 0.
      for (uint8_t r = 0; r < negated->GetHeight(); ++r)
        for (uint8_t c = 0; c < negated->GetWidth(); ++c)
          negated->SetCell(r, c, static_cast<uint8_t>(256 - negated->GetCell(r, c)));
      dither_hold_.Reset(negated);
      dither_ = negated;
    } else if (found != nullptr) {
      dither_ = found;
      // A matrix with a negative reference count is used without a hold, so its owner must keep it
      // alive while dither_ points to it.
      if (found->RefCount() >= 0) dither_hold_.Reset(found);
    }
  }
  logical_page_ = ValueOr(doc, attrid::kEdgeToEdge, 0) == 1 ? 1 : 0;

  // The printer reset leads the job because it would undo any setting sent before it. The two
  // forms differ only in the pixel placement command, which is left out for models without that
  // capability.
  if (caps_.pixel_placement) {
    Emit("#1BE#1B*l1R#1B&u%fA%A0D#1B*t%fA%A0R", {y_resolution_});
  } else {
    Emit("#1BE#1B&u%fA%A0D#1B*t%fA%A0R", {y_resolution_});
  }
  if (const GValueAttribute* v = Value(doc, attrid::kPrintQuality)) Emit("#1B*o%fA%A0M", {v->GetValue()});
  if (const GValueAttribute* v = Value(doc, attrid::kVendorJobValue)) Emit("#1B&b%fA%A0F", {v->GetValue()});
  if (const GValueAttribute* v = Value(doc, attrid::kFontBudgetEnabled)) GetMemoryBudget().SetEnabled(v->GetValue());

  // The reset has put the printer back to its defaults, so the remembered paper source and media
  // type are made unmatchable and the first page will state its own.
  paper_source_written_ = -1;
  media_type_written_.clear();
  sheet_sides_ = 0;
  stream_page_open_ = 0;
  EnterDocument();
  // Both branches empty the buffer, so a failure to write the opening commands can be returned by
  // this call instead of surfacing on a later page.
  if (RawStrings() != nullptr) {
    WriteRawStrings();
  } else {
    XLStreamFlush(stream_.get());
  }
  return TakePendingError();
}

int16_t GPcl5e::OnDocumentEnd(GDocumentEnd*) {
  // GL/2 is left first so that the closing raw strings are read as PCL. The command that leaves it
  // is still buffered at this point, and WriteRawStrings flushes it ahead of the strings.
  LeaveGL2(0);
  WriteRawStrings();
  // The last page's stream page ends when the channel closes, after the job's trailer; the next
  // document starts with no page begun.
  stream_page_open_ = 0;
  sheet_sides_ = 0;
  LeaveDocument();
  // Fonts are released before the final flush, so any bytes that this puts into the stream still
  // go out with the job.
  if (GDownloadedFontList* fonts = GetDownloadedFonts()) fonts->ReleaseAll();
  ForgetFontSelection();
  XLStreamFlush(stream_.get());
  started_ = 0;
  int16_t result = TakePendingError();
  // The channel is closed here only if this device owns it. A failure to close replaces an earlier
  // write error in the result, while a clean close leaves that error standing.
  if (OwnsOutputStream() != 0) {
    const int16_t closed = ReleaseOwnChannel(true);
    if (closed != 0) result = closed;
  }
  return result;
}

// Writes a run of zero bytes as the mark between the halves and flushes it before ending the
// stream page, so the mark belongs to the first half. If the write failed, the error is returned
// and the page stays open; with no channel or no open page there is nothing to end.
int16_t GPcl5e::OnManualDuplexFirstHalf(GManualDuplexFirstHalf*) {
  const std::vector<uint8_t> zeros(kFirstHalfMarkLength, 0);
  WriteBytes(zeros.data(), static_cast<uint32_t>(zeros.size()));
  XLStreamFlush(stream_.get());
  if (pending_error_ != 0) return TakePendingError();
  GOutputStream* channel = GetOutputStream();
  if (channel == nullptr || stream_page_open_ == 0) return 0;
  // The first half ends here; the next page start begins a new stream page.
  stream_page_open_ = 0;
  return channel->EndPage();
}

int16_t GPcl5e::OnJobAbort(GJobAbort* command) {
  // The started state is read before LeaveDocument, which may change it. The flush and the
  // clearing of path, scan and clip state apply only to a job that had begun; the channel is
  // released in either case.
  const bool started = IsDocumentStarted();
  LeaveDocument();
  if (started) {
    if (GDownloadedFontList* fonts = GetDownloadedFonts()) fonts->ReleaseAll();
    XLStreamFlush(stream_.get());
    path_depth_ = 0;
    started_ = 0;
    in_scan_ = 0;
    defining_clip_ = 0;
  }
  sheet_sides_ = 0;
  stream_page_open_ = 0;
  GPeripheral::OnJobAbort(command);
  ReleaseOwnChannel(false);
  return TakePendingError();
}

// Data meant for another device class is ignored. The buffer is flushed first so that the data
// lands after the commands already emitted. It is written to the channel directly, so its result
// is returned at once and does not pass through pending_error_.
int16_t GPcl5e::OnPassThrough(GPassThroughCommand* command) {
  if (command == nullptr || command->GetTargetClass() != classid::kPcl5e) return 0;
  XLStreamFlush(stream_.get());
  if (output_enabled_ == 0) return TakePendingError();
  GOutputStream* channel = GetOutputStream();
  if (channel == nullptr || command->GetLength() == 0) return 0;
  uint32_t written = 0;
  return channel->WriteBytes(command->GetData(), command->GetLength(), written);
}

// ---- PCL and QX-GL/2 ----------------------------------------------------------------------------------------

int32_t GPcl5e::DitherWidth() const {
  const int32_t w = dither_ != nullptr ? dither_->GetWidth() : 0;
  return w > 0 ? w : 1;
}

void GPcl5e::EnterGL2(uint32_t mask) {
  // Source transparency is changed in PCL mode, so this call may leave GL/2. It has to come before
  // the in_gl2_ test below, which then enters again.
  if ((mask & kRestoreSourceTransparency) != 0) SetSourceTransparency(1);
  if (in_gl2_ == 0) {
    if (gl2_context_set_ == 0) SetPalette(2);
    Emit("#1B%%B");
    // Set before the setup that follows, because SetRotation calls EnterGL2 itself and would
    // otherwise start the setup a second time.
    in_gl2_ = 1;
    if (gl2_context_set_ == 0) {
      if (user_scaling_set_ == 0) {
        // Without a page transform the user units are device dots: the frame's corner is the device
        // point where the frame lies.
        Emit("SC%fE%A0,%f1016A/1 10000/+%F6,%fF%A0,-%f1016B/1 10000/+%F6,2",
             {x_resolution_, y_resolution_, 0, 0, frame_x_, frame_y_});
        // Makes the next line send the rotation even if 0 was the last one written.
        rotation_written_ = -1;
        SetRotation(0);
        Emit("IR0,100,0,100");
      }
      const int32_t w = DitherWidth();
      const int32_t origin_y = current_media_ != nullptr ? current_media_->GetPrintableOrigin().y : 0;
      // Lines the pattern anchor up with the dither matrix. The double remainder keeps the result
      // in range for negative input, so c runs from 1 to w. With w 16 and origin_y 50, 46 leaves
      // 14 and c is 2; with origin_y 0, -4 becomes 12 and c is 4.
      int32_t c = w - ((origin_y - 4) % w + w) % w;
      if (caps_.pixel_placement) {
        Emit("WUAC%fC%A0,%fD%A0SP1PP1PW0TD1IW", {0, 0, c, 4});
      } else {
        Emit("WUAC%fC%A0,%fD%A0SP1PW0TD1IW", {0, 0, c, 4});
      }
      gl2_context_set_ = 1;
    }
  }
  // Only settings that are both out of step and named in the mask are sent. The mask's bits are
  // cleared at the end even if no command went out, as when logical operations are not supported.
  const uint32_t due = gl2_pending_ & mask;
  if ((due & kRestoreRasterOperation) != 0 && caps_.logical_operations) Emit("MC1,%fA%A0", {raster_operation_});
  if ((due & kRestorePatternTransparency) != 0) Emit("TR%fB%A0", {0, pattern_transparent_});
  if ((due & kRestoreInputWindow) != 0) {
    // Mode 1 sends the clip rectangle as the input window; any other mode sends the command
    // without parameters, which removes the window.
    if (clip_mode_ == 1) {
      Emit("IW%fC1-%A0,%fD1-%A0,%fE%A0,%fF%A0",
           {0, 0, clip_rect_.left, clip_rect_.top, clip_rect_.right, clip_rect_.bottom});
    } else {
      Emit("IW");
    }
    clip_mode_written_ = clip_mode_;
  }
  gl2_pending_ &= ~mask;
}

// With forget, the next EnterGL2 repeats the whole context setup, even if the printer is already
// in PCL mode now. The mode switch comes before the pending settings because those are PCL
// commands.
void GPcl5e::LeaveGL2(uint32_t mask, bool forget) {
  if (forget) gl2_context_set_ = 0;
  if (in_gl2_ != 0) {
    Emit("#1B%%0A");
    in_gl2_ = 0;
    // The tracked PCL cursor no longer counts after GL/2 drawing, so the next MoveCursor addresses
    // both axes.
    cursor_x_stale_ = 1;
    cursor_y_stale_ = 1;
  }
  const uint32_t due = pcl_pending_ & mask;
  if ((due & kRestoreRasterOperation) != 0 && caps_.logical_operations) Emit("#1B*l%fA%A0O", {raster_operation_});
  if ((due & kRestoreSourceTransparency) != 0) Emit("#1B*v%f1B-%A0N", {0, source_transparent_});
  if ((due & kRestorePatternTransparency) != 0) Emit("#1B*v%f1C-%A0O", {0, 0, pattern_transparent_});
  pcl_pending_ &= ~mask;
}

void GPcl5e::SetGL2Mode(bool gl2) {
  if (gl2 == (in_gl2_ != 0)) return;
  if (gl2) {
    EnterGL2(0);
  } else {
    LeaveGL2(0);
  }
}

// pattern_transparent_ is the value to return to, and the pending bit says that the printer holds
// the other one. With pattern_transparent_ 1 and the bit clear, asking for 1 does nothing; asking
// for 0 sends the command and sets the bit, and asking for 1 again sends and clears it. Each
// language keeps its own bit.
void GPcl5e::SetPatternTransparency(int32_t value) {
  uint32_t& pending = in_gl2_ != 0 ? gl2_pending_ : pcl_pending_;
  const bool held = (pending & kRestorePatternTransparency) == 0;
  if (held == (value == pattern_transparent_)) return;
  if (in_gl2_ != 0) {
    Emit(value == 1 ? "TR1" : "TR0");
  } else {
    Emit(value == 1 ? "#1B*v0O" : "#1B*v1O");
  }
  pending ^= kRestorePatternTransparency;
}

// Same scheme as SetPatternTransparency, but with the PCL bit alone. The test comes before
// LeaveGL2, so a request that changes nothing does not cost a mode switch.
void GPcl5e::SetSourceTransparency(int32_t value) {
  const bool held = (pcl_pending_ & kRestoreSourceTransparency) == 0;
  if (held == (value == source_transparent_)) return;
  LeaveGL2(0);
  Emit(value == 1 ? "#1B*v0N" : "#1B*v1N");
  pcl_pending_ ^= kRestoreSourceTransparency;
}

// GL/2 must be left before the comparison, since leaving it marks both axes stale. An axis that is
// neither forced, stale nor different is left out, and when both match nothing is written.
void GPcl5e::MoveCursor(int16_t x, int16_t y, bool force_x, bool force_y) {
  LeaveGL2(0);
  const bool x_differs = force_x || cursor_x_stale_ != 0 || x != cursor_x_;
  const bool y_differs = force_y || cursor_y_stale_ != 0 || y != cursor_y_;
  if (x_differs && y_differs) {
    Emit("#1B*p%fA%A0x%fB%A0Y", {x, y});
  } else if (x_differs) {
    Emit("#1B*p%fA%A0X", {x});
  } else if (y_differs) {
    Emit("#1B*p%fA%A0Y", {x, y});
  }
  if (x_differs) {
    cursor_x_ = x;
    cursor_x_stale_ = 0;
  }
  if (y_differs) {
    cursor_y_ = y;
    cursor_y_stale_ = 0;
  }
}

// Cursor positions count from the page's left and top edges. With page_left_ 150, device x 1000
// becomes 850; results beyond 16 bits stop at the limit instead of wrapping round.
GShortPoint GPcl5e::CursorOfDevice(int32_t x, int32_t y) const {
  auto clamp = [](int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
  return GShortPoint{clamp(x - page_left_), clamp(y - page_top_)};
}

// The left and top edges belong to the page and the right edge does not; the lower edge is not
// tested.
bool GPcl5e::CursorReaches(int32_t x, int32_t y) const {
  return x >= page_left_ && x < page_right_ && y >= page_top_;
}

void GPcl5e::MoveCursorToDevice(int32_t x, int32_t y, bool force_x, bool force_y) {
  const GShortPoint at = CursorOfDevice(x, y);
  MoveCursor(at.x, at.y, force_x, force_y);
}

// A scale of 0 is read as 1, here and in VisitTransform, so that later divisions by the scale are
// defined. If no transform is found, the default PageTransform is returned.
GPcl5e::PageTransform GPcl5e::CurrentPageTransform() {
  PageTransform t;
  // The transform last visited is the one the page's drawing is under (pages placed on a sheet each
  // bring their own); before the first visit, the one the graphics state holds.
  if (transform_visited_ != 0) {
    t.sx = scale_x_;
    t.sy = scale_y_;
    t.offset = transform_offset_;
    return t;
  }
  GState* sub = GetSubState(attrid::kGraphicState);
  auto* transform = sub != nullptr ? dynamic_cast<GTransformAttribute*>(sub->FindIsA(GTransformAttribute::kClassId)) : nullptr;
  if (transform == nullptr) return t;
  transform->GetScale(t.sx, t.sy);
  if (t.sx == 0.0f) t.sx = 1.0f;
  if (t.sy == 0.0f) t.sy = 1.0f;
  t.offset = transform->GetOffset();
  return t;
}

// Scales first, then shifts: page x 100 at scale 0.5 with offset 20 lands on device x 70. Results
// are clamped to 16 bits.
GShortPoint GPcl5e::DeviceOfPage(const PageTransform& t, GShortPoint page) {
  auto clamp = [](double v) {
    return static_cast<int16_t>(std::clamp(v, static_cast<double>(INT16_MIN), static_cast<double>(INT16_MAX)));
  };
  return GShortPoint{clamp(t.offset.x + static_cast<double>(static_cast<float>(page.x) * t.sx)),
                     clamp(t.offset.y + static_cast<double>(static_cast<float>(page.y) * t.sy))};
}

void GPcl5e::SetOrientation(int32_t orientation) {
  if (orientation == orientation_written_) return;
  Emit("#1B&l%fA%A0O", {orientation});
  orientation_written_ = orientation;
}

void GPcl5e::SetRotation(int32_t rotation) {
  // Entering comes before the comparison because first entry may itself send rotation 0. If 90 was
  // the last rotation written, that setup changes it to 0, and an earlier comparison would have
  // skipped the command now needed.
  EnterGL2(0);
  if (rotation == rotation_written_) return;
  Emit("RO%fA%A0", {rotation});
  rotation_written_ = rotation;
}

int16_t GPcl5e::VisitTransform(GTransformAttribute* attribute) {
  if (attribute == nullptr) return 0;
  attribute->SetChanged(0);
  // Outside a page the attribute is only marked as handled; no scale or offset is kept from it.
  if (!IsInPage()) return 0;
  float sx = 1.0f, sy = 1.0f;
  attribute->GetScale(sx, sy);
  if (sx == 0.0f) sx = 1.0f;
  if (sy == 0.0f) sy = 1.0f;
  scale_x_ = sx;
  scale_y_ = sy;
  const int32_t angle = attribute->GetAngle();
  const GShortPoint offset = attribute->GetOffset();
  transform_offset_ = offset;
  transform_visited_ = 1;
  LeaveGL2(0);
  // Set before EnterGL2, so that its setup leaves out the device-dot scaling that the command
  // below would replace.
  user_scaling_set_ = 1;
  Emit("#1B&a%fA%A0P", {angle});
  EnterGL2(0);
  // 20320000 is 1016 times the 20000 in the scaling command, so a fractional ratio travels as an
  // integer. At scale 1 and 600 dots per inch, a is 33866 after truncation.
  const int32_t a = TruncateToInt(static_cast<double>(sx / static_cast<float>(x_resolution_) * 20320000.0f));
  const int32_t b = TruncateToInt(static_cast<double>(sy / static_cast<float>(y_resolution_) * 20320000.0f));
  if (current_media_ != nullptr) {
    // The picture frame's corner stands where the printable origin would be.
    const GShortPoint o{static_cast<int16_t>(frame_x_), static_cast<int16_t>(frame_y_)};
    const GShortSize p = current_media_->GetPrintableSize();
    const int32_t ox = offset.x, oy = offset.y;
    auto div = [](int32_t v, float s) { return TruncateToInt(static_cast<double>(static_cast<float>(v) / s)); };
    // Finds the frame's corner in the page's own rotated and scaled units. At angle 0, frame x 100
    // with offset 40 and scale 2 gives 30. At 90 and 270 the page's x axis runs along device y, so
    // the two scales change places. Another angle, or no current media, keeps the previous origin.
    switch (angle) {
      case 0: scaled_origin_x_ = div(o.x - ox, sx); scaled_origin_y_ = div(o.y - oy, sy); break;
      case 90: scaled_origin_x_ = div(oy - o.y - p.height, sy); scaled_origin_y_ = div(o.x - ox, sx); break;
      case 180: scaled_origin_x_ = div(ox - p.width - o.x, sx); scaled_origin_y_ = div(oy - o.y - p.height, sy); break;
      case 270: scaled_origin_x_ = div(o.y - oy, sy); scaled_origin_y_ = div(ox - o.x - p.width, sx); break;
      default: break;
    }
  }
  Emit("SC%fE%A0,%fA 20000/%F7,%fF%A0,-%fB 20000/%F7,2", {a, b, 0, 0, scaled_origin_x_, scaled_origin_y_});
  SetRotation(angle);
  Emit("IR0,100,0,100");
  // Fill patterns are laid from the printable origin whatever the page's transform, as a PCL XL printer
  // lays them: a hatch on a scaled or placed page keeps the phase of the PCL XL job's.
  Emit("AC%fA%A0,%fB%A0", {scaled_origin_x_, scaled_origin_y_});
  return 0;
}

// ---- registration -----------------------------------------------------------------------------------------

std::span<const GClassEntry> Pcl5eClassEntries() {
  static const GClassEntry kEntries[] = {GPcl5e::ClassEntry()};
  return kEntries;
}
