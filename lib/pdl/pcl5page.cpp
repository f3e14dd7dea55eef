// Page framing of the PCL 5e back-end: the page start ends the previous stream page, returns the
// graphics state to the page's, and writes orientation, duplex, paper source, media type, paper size,
// the pattern reference point and the picture frame; the page end prints the page's copies and ejects.
// Paper source and media type are written only when they change, duplex only on a front side.
#include <algorithm>
#include <memory>
#include <string>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "graphics/dither.h"
#include "graphics/palette.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "pdl/pcl5e.h"
#include "printer/jobctl.h"
#include "runtime/drvctx.h"

namespace {

// Custom paper ids: 0x4000 and the ids up to 17383 that stand for it.
constexpr int16_t kCustomPaperId = 0x4000;
constexpr int16_t kLastCustomPaperId = 17383;
// Reference media of the custom paper registration.
constexpr int16_t kReferenceMediaId = 17384;
// The duplex setting's value of two-sided printing bound on the long edge (1 is the short edge).
constexpr int16_t kLongEdgeBinding = 2;

const GValueAttribute* Value(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

// The value of the association whose key is the value attribute with the given value.
GObject* LookUp(GObject* table, int32_t key) {
  auto* list = dynamic_cast<MPersistentComposite*>(table);
  if (list == nullptr) return nullptr;
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const auto* a = dynamic_cast<const MPersistentAssociation*>(list->ChildAt(i));
    const auto* k = a != nullptr ? dynamic_cast<const GValueAttribute*>(a->GetKey()) : nullptr;
    if (k != nullptr && k->GetValue() == key) return a->GetValue();
  }
  return nullptr;
}

// The value of the association whose key is the text.
GObject* LookUpName(GObject* table, const std::string& name) {
  auto* list = dynamic_cast<MPersistentComposite*>(table);
  if (list == nullptr) return nullptr;
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const auto* a = dynamic_cast<const MPersistentAssociation*>(list->ChildAt(i));
    if (a == nullptr) continue;
    const GObject* key = a->GetKey();
    if (const auto* s = dynamic_cast<const GStringAttribute*>(key); s != nullptr && s->GetString() == name)
      return a->GetValue();
    if (const auto* s = dynamic_cast<const GSelectionString*>(key); s != nullptr && s->GetString() == name)
      return a->GetValue();
  }
  return nullptr;
}

const std::string* TextOf(const GObject* o) {
  if (const auto* s = dynamic_cast<const GStringAttribute*>(o)) return &s->GetString();
  if (const auto* s = dynamic_cast<const GSelectionString*>(o)) return &s->GetString();
  return nullptr;
}

int32_t OrientationOf(int32_t angle) {
  switch (angle) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
  }
}

int32_t Decipoints(int32_t dots, int32_t resolution) { return resolution > 0 ? dots * 720 / resolution : 0; }

}  // namespace

int16_t GPcl5e::OnPageStart(GPageStart* command) {
  if (const int16_t r = GPeripheral::OnPageStart(command); r != 0) return r;
  if (GOutputStream* channel = GetOutputStream()) {
    if (stream_page_open_ != 0) {
      XLStreamFlush(stream_.get());
      stream_page_open_ = 0;
      if (const int16_t r = channel->EndPage(); r != 0) return r;
    }
    if (const int16_t r = channel->BeginPage(); r != 0) return r;
    stream_page_open_ = 1;
  }
  LeaveGL2(0, true);

  // The graphics state starts from the node's defaults; the page's transform is visited at the first
  // drawing command.
  RestoreDefaultGraphicState();
  GState* page = GetSubState(attrid::kPageState);
  if (auto* transform = dynamic_cast<GAttribute*>(page->FindByClassId(classid::kTransformAttribute))) {
    auto* copy = static_cast<GAttribute*>(transform->DeepCopy());
    copy->SetChanged(1);
    if (GState* graphics = GetSubState(attrid::kGraphicState)) graphics->SetAttribute(copy);
  }

  // Everything the printer was told about the last page is forgotten.
  rotation_written_ = -1;
  cursor_x_stale_ = 1;
  cursor_y_stale_ = 1;
  palette_ = 10;
  user_scaling_set_ = 0;
  clip_mode_written_ = 0;
  ForgetFontSelection();
  scale_x_ = 1.0f;
  scale_y_ = 1.0f;
  transform_offset_ = GShortPoint{0, 0};
  transform_visited_ = 0;
  ResetVectorState();

  int32_t orientation = OrientationOf(Value(page, attrid::kOrientation) != nullptr
                                          ? Value(page, attrid::kOrientation)->GetValue()
                                          : 0);
  orientation_written_ = -1;
  SetOrientation(orientation);

  if (duplex_written_ == 0 && sheet_sides_ % 2 != 0) ++sheet_sides_;
  GDriverContext* context = GetDriverContext();
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  const GValueAttribute* manual = Value(printer, attrid::kManualDuplexPass);
  if (caps_.duplex_command && (manual == nullptr || manual->GetValue() == 0)) {
    // Two-sided only while the document is (its duplex may have been dropped for the paper).
    const GValueAttribute* document = Value(GetSubState(attrid::kDocumentState), attrid::kDuplex);
    const bool document_duplex = document == nullptr || document->GetValue() != 0;
    if (const GValueAttribute* duplex = Value(page, attrid::kDuplex)) {
      const int16_t v = document_duplex ? duplex->GetValue() : int16_t{0};
      if (v != duplex_written_ && (v == 0 || sheet_sides_ % 2 == 0)) {
        Emit("#1B&l%fA%A0S", {v == 1 ? 2 : v == 2 ? 1 : 0});
        duplex_written_ = v;
      }
    }
  }

  GObject* config = GetConfiguration();
  if (const GValueAttribute* source = Value(page, attrid::kPaperSource);
      source != nullptr && source->GetValue() != paper_source_written_) {
    paper_source_written_ = source->GetValue();
    const auto* mapped = dynamic_cast<const GValueAttribute*>(
        LookUp(config != nullptr ? config->FindById(attrid::kPdlTrayMap) : nullptr, paper_source_written_));
    Emit("#1B&l%fA%A0H", {mapped != nullptr ? mapped->GetValue() : 7});
  }

  // How far the registration moves the logical page left, in the page's dots.
  int32_t registration_shift = 0;
  GObject* media_object = page->FindById(attrid::kMedia);
  auto* media = media_object != nullptr && media_object->IsKindOf(GMedia::kClassId) ? dynamic_cast<GMedia*>(media_object)
                                                                                    : nullptr;
  if (media != nullptr) {
    current_media_ = media;
    media_hold_.Reset();
    if (media_object->RefCount() >= 0) media_hold_.Reset(media_object);
    const int16_t id = media->GetId();
    const int16_t key = id > kCustomPaperId && id <= kLastCustomPaperId ? kCustomPaperId : id;
    GObject* entry = LookUp(config != nullptr ? config->FindById(attrid::kPaperIds) : nullptr, key);
    const auto* entry_value = dynamic_cast<const GValueAttribute*>(entry);
    const bool custom = entry == nullptr || (entry_value != nullptr && entry_value->GetValue() >= kCustomPaperId);

    if (caps_.custom_paper_command && custom && orientation == 3) {
      orientation = 1;
      Emit("#1B&l%fA%A0O", {1});
      orientation_written_ = 1;
    }
    const int32_t angle = Value(page, attrid::kOrientation) != nullptr ? Value(page, attrid::kOrientation)->GetValue() : 0;
    if (media->GetRotation() != angle) {
      if (auto* controller = dynamic_cast<GJobController*>(GetOriginator())) {
        rotated_media_ = *media;
        controller->RotateMedia(rotated_media_, angle);
        // The media turned with the page (a first-half page printed by hand, turned half a turn) is the
        // page's paper: it keeps the page's type, which the media of the paper pool does not carry.
        rotated_media_.SetTypeName(media->GetTypeName());
        current_media_ = &rotated_media_;
      }
    }
    const GMedia& m = *current_media_;

    ColourSetUp();
    // The media type goes out when it changes.
    const std::string& type = m.GetTypeName();
    if (!type.empty() && type != media_type_written_) {
      const auto* code = dynamic_cast<const GValueAttribute*>(
          LookUpName(config != nullptr ? config->FindById(attrid::kMediaTypeList) : nullptr, type));
      if (code != nullptr) {
        Emit("#1B&l%fA%A0M", {code->GetValue()});
      } else {
        // The name goes out as it stands, its length counted from its own bytes.
        Emit("#1B&n%fA%A0Wd", {static_cast<int32_t>(type.size()) + 1});
        WriteBytes(reinterpret_cast<const uint8_t*>(type.data()), static_cast<uint32_t>(type.size()));
      }
      media_type_written_ = type;
    }
    ++sheet_sides_;
    Emit("#1B&a0P");

    if (id != paper_size_written_ || id == kCustomPaperId) {
      if (custom && !caps_.custom_paper_command && caps_.custom_logical_page) {
        const bool across = orientation == 1 || orientation == 3;
        const int32_t w = across ? m.GetSize().height : m.GetSize().width;
        const int32_t l = across ? m.GetSize().width : m.GetSize().height;
        Emit("#1B&f%fA720*C+1-C/%A0i%fB720*D+1-D/%A0J", {w, l, x_resolution_, y_resolution_});
      }
      const std::string* text = TextOf(entry);
      if (custom || text == nullptr) {
        Emit("#1B&l101A");
      } else {
        interpreter_.Select(text->c_str());
        interpreter_.Emit();
      }
      paper_size_written_ = id;
    } else if (caps_.custom_paper_command && custom) {
      Emit("#1B&l101A");
    }

    if (custom && !caps_.custom_paper_command && !caps_.custom_logical_page) {
      const GValueAttribute* duplex = Value(page, attrid::kDuplex);
      CustomSizeRegistration(m, orientation,
                             manual != nullptr && manual->GetValue() != 0 && duplex != nullptr &&
                                 duplex->GetValue() != 0);
    } else if (!caps_.custom_paper_command && logical_page_ == 0) {
      // Nothing left of the logical page can be addressed, and on a standard paper or a custom size (the
      // custom paper commands above give the printer its sheet) it may start right of the printable area's
      // edge: the registration then moves it onto the printable origin, so that every dot of the printable
      // area can be reached. It moves the logical page on the sheet, whose axes are the page's in portrait
      // and turned a quarter in landscape. A custom size gets no logical page of its own: the printer
      // takes that definition for the sheet's size and prints the page on a sheet of the printable area.
      const bool across = orientation_written_ == 1 || orientation_written_ == 3;
      const int32_t left = LogicalPageLeft(m.GetId(), across, x_resolution_);
      const int32_t resolution = std::max<int32_t>(x_resolution_, 1);
      const int32_t shift = std::max<int32_t>(0, left - m.GetPrintableOrigin().x) * 720 / resolution;
      int32_t across_sheet = 0, along_sheet = 0;
      switch (orientation_written_) {
        case 1: along_sheet = shift; break;
        case 2: across_sheet = shift; break;
        case 3: along_sheet = -shift; break;
        default: across_sheet = -shift; break;
      }
      // On the back of a sheet that it turns over itself the printer mirrors the registration along the
      // axis about which the sheet turns: the left offset with long-edge binding, the top offset with
      // short-edge binding. The back's offset is written mirrored, so that its logical page lies where the
      // front's does. Sheets turned by hand go through the printer as fronts.
      // (The manual duplex filter marks its passes in the document's settings.)
      const GValueAttribute* pass = Value(GetSubState(attrid::kDocumentState), attrid::kManualDuplexPass);
      const bool turned_by_hand =
          (manual != nullptr && manual->GetValue() != 0) || (pass != nullptr && pass->GetValue() != 0);
      if (duplex_written_ != 0 && !turned_by_hand && sheet_sides_ % 2 == 0) {
        if (duplex_written_ == kLongEdgeBinding) {
          across_sheet = -across_sheet;
        } else {
          along_sheet = -along_sheet;
        }
      }
      Emit("#1B&l%fA%A0u%fB%A0Z", {across_sheet, along_sheet});
      registration_shift = shift * resolution / 720;
    } else if (!custom && !caps_.custom_paper_command && !caps_.custom_logical_page) {
      Emit("#1B&l0u0Z");
    }
  }
  Emit("#1B&l0E");
  // A PCL 5 printer's logical page starts a little in from the paper's left edge, by an amount of each
  // paper; the top margin of 0 puts the cursor's y origin at the top edge.
  const bool across = orientation_written_ == 1 || orientation_written_ == 3;
  page_left_ = LogicalPageLeft(current_media_ != nullptr ? current_media_->GetId() : 0, across, x_resolution_);
  page_top_ = 0;

  const GShortPoint origin = current_media_ != nullptr ? current_media_->GetPrintableOrigin() : GShortPoint{0, 0};
  page_left_ -= registration_shift;
  const GShortSize printable = current_media_ != nullptr ? current_media_->GetPrintableSize() : GShortSize{0, 0};
  // The logical page ends as far in from the sheet's right edge as it starts from its left (before the
  // registration, which moves it whole).
  if (current_media_ != nullptr) {
    const int32_t inset = page_left_ + registration_shift;
    page_right_ = page_left_ + current_media_->GetSize().width - 2 * inset;
  } else {
    page_right_ = INT32_MAX;
  }
  const int32_t w = DitherWidth();
  MoveCursor(static_cast<int16_t>(w - (((origin.x - 1) % w) + w) % w), 14, false, false);
  Emit("#1B*pR");

  if (logical_page_ != 0) {
    Emit("#1B&a10W%fF720*D/%I2%fG%I2%fA%I1#00%fB720*D/%I2%fC720*E/%I2#1B&l0E#1B&a0L",
         {orientation, printable.width, printable.height, x_resolution_, y_resolution_, origin.x,
          origin.y});
    page_left_ = origin.x;
    page_top_ = origin.y;
    page_right_ = origin.x + printable.width;
  }

  const bool custom_frame = caps_.custom_paper_command && current_media_ != nullptr &&
                            paper_size_written_ == kCustomPaperId;
  const GShortSize frame = custom_frame ? current_media_->GetSize() : printable;
  const int32_t half_x = custom_frame ? x_resolution_ / 2 : 0;
  const int32_t half_y = custom_frame ? y_resolution_ / 2 : 0;
  Emit("#1B*c%fA720*C+1-C/%A0x%fB720*D+1-D/%A0Y",
       {frame.width - half_x, frame.height - half_y, x_resolution_, y_resolution_});
  if (custom_frame && orientation == 1) Emit("#1B*c0T#1B&l1C#1B&l17E");
  // The frame's corner goes to the printable origin, the device point of the page's (0, 0). A cursor
  // left of the logical page cannot be written: the frame then starts at the logical page's edge and the
  // scaling origin of QX-GL/2 carries the difference.
  frame_x_ = std::max<int32_t>(origin.x, page_left_);
  frame_y_ = std::max<int32_t>(origin.y, page_top_);
  MoveCursorToDevice(frame_x_, frame_y_, false, false);
  Emit("#1B*c0T");

  page->ClearAllChanged();
  EnterPage();
  return TakePendingError();
}

int32_t GPcl5e::LogicalPageLeft(int16_t paper, bool landscape, int32_t resolution) {
  // The metric sheets and envelopes: 71 dots at 300 dpi in portrait, 59 in landscape. Every other paper:
  // a quarter inch in portrait, a fifth of an inch in landscape.
  constexpr int16_t kEnvelopeC5 = 13, kEnvelopeB5 = 14, kEnvelopeDl = 15, kA3 = 22;
  switch (paper) {
    case mediaid::kA4:
    case kA3:
    case kEnvelopeC5:
    case kEnvelopeB5:
    case kEnvelopeDl: return resolution * (landscape ? 59 : 71) / 300;
    default: return landscape ? resolution / 5 : resolution / 4;
  }
}

void GPcl5e::CustomSizeRegistration(const GMedia& media, int32_t orientation, bool manual_duplex) {
  int32_t angle = orientation * 90;
  if (caps_.rotated_custom_paper && (angle == 90 || angle == 270)) angle = 360 - angle;
  const bool across = angle == 90 || angle == 270;
  const int32_t width = Decipoints(across ? media.GetSize().height : media.GetSize().width, x_resolution_);
  const int32_t length =
      Decipoints(across ? media.GetPrintableSize().width : media.GetPrintableSize().height, y_resolution_);
  // The reference media of the paper pool at the same rotation, or this media.
  const GMedia* reference = &media;
  GDriverContext* context = GetDriverContext();
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  if (GObject* pool = printer != nullptr ? printer->FindById(attrid::kMediaList) : nullptr) {
    if (auto* list = dynamic_cast<MPersistentComposite*>(pool)) {
      for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const auto* r = dynamic_cast<const GMedia*>(list->ChildAt(i));
        if (r != nullptr && r->GetId() == kReferenceMediaId) reference = r;
      }
    }
  }
  const int32_t W = Decipoints(across ? media.GetSize().height : media.GetSize().width, x_resolution_) + 120;
  const int32_t R = Decipoints(across ? reference->GetSize().height : reference->GetSize().width, x_resolution_);
  const int32_t H = Decipoints(across ? media.GetSize().width : media.GetSize().height, y_resolution_);
  const int32_t L = Decipoints(across ? reference->GetSize().width : reference->GetSize().height, y_resolution_);
  const bool back = sheet_sides_ % 2 == 0;
  int32_t c = 0, d = 0;
  if (!back) {
    c = caps_.uncentred_custom_paper ? 0 : (R - W) / 2;
  } else if (manual_duplex) {
    // A back side printed on the second pass of manual duplex is fed like a front side.
    c = (R - W) / 2;
  } else {
    c = caps_.uncentred_custom_paper ? W - R : (W - R) / 2;
    d = L - H;
  }
  if (angle == 180 || angle == 270) {
    c = -c;
    d = -d;
  }
  if (across) std::swap(c, d);
  Emit("#1B&f%fB%A0f%fA%A0G#1B&l%fC%A0u%fD%A0Z", {width, length, c, d});
}

int16_t GPcl5e::OnPageEnd(GPageEnd*) {
  LeaveGL2(0);
  EnterDocument();
  const GValueAttribute* copies = Value(GetSubState(attrid::kPageState), attrid::kDriverCopies);
  Emit("#1B&l%fA%A0X#0C", {copies != nullptr ? copies->GetValue() : 1});
  XLStreamFlush(stream_.get());
  path_depth_ = 0;
  defining_clip_ = 0;
  current_media_ = nullptr;
  media_hold_.Reset();
  return TakePendingError();
}
