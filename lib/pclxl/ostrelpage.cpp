// Page set-up of the PCL XL back-end: the page start ends the previous page on the output channel,
// returns the graphics state to the page's defaults, selects tray, media, orientation and duplex mode,
// writes BeginPage, and sets the page-wide colour treatment and halftone. Tray, media type and duplex
// mode are sent only when they change (a custom paper size sends its tray on every page).
#include <cstring>
#include <vector>

#include "core/assoc.h"
#include "core/attrib.h"
#include "core/coloropt.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "graphics/dither.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "pclxl/ostrel.h"
#include "pclxl/xlops.h"
#include "runtime/drvctx.h"

namespace {

// The tray that is selected by a vendor-unique command instead of MediaSource.
constexpr int16_t kTray5 = 28;
constexpr uint8_t kTray5Name[] = {'T', 'R', 'A', 'Y', '5'};

const GValueAttribute* Value(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

void UByteAttr(XLStream* s, uint8_t id, uint8_t value) {
  XLWriteUByte(s, value);
  XLWriteAttributeId(s, id);
}

void UByteArrayAttr(XLStream* s, uint8_t id, const std::string& text) {
  XLWriteUByteArray(s, reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<uint16_t>(text.size() > 0xFFFF ? 0xFFFF : text.size()));
  XLWriteAttributeId(s, id);
}

// VendorUnique with VUExtension only.
void VendorUniqueBare(XLStream* s, uint16_t function) {
  XLWriteUInt32(s, XLVendorUniqueCode(function));
  XLWriteAttributeId(s, xlattr::VUExtension);
  XLWriteOperator(s, xlop::VendorUnique);
}

// The value a table of the configuration holds for an id (keys are value attributes with attribute id 0).
GObject* TableValue(GObject* table, int16_t id) {
  auto* list = dynamic_cast<MAssociationList*>(table);
  if (list == nullptr) return nullptr;
  GValueAttribute key(id, 0);
  return list->FindValue(&key);
}

// The device value of an option code through a colour attribute of the class.
template <typename Attribute>
uint8_t DeviceValue(GObject* configuration, uint16_t code) {
  const Attribute attribute(code, 0);
  return static_cast<uint8_t>(attribute.MapCode(configuration));
}

template <typename Options>
uint16_t Option(const Options& options, int kind, int aspect) {
  uint16_t code = 0;
  options.GetOption(kind, aspect, code);
  return code;
}

}  // namespace

int16_t GOstrel::OnPageStart(GPageStart* command) {
  GPeripheral::OnPageStart(command);
  XLStream* s = stream_.get();

  if (GOutputStream* channel = GetOutputStream()) {
    if (page_sides_ != 0) {
      if (const int16_t r = channel->EndPage(); r != 0) return r;
    }
    if (const int16_t r = channel->BeginPage(); r != 0) return r;
  }

  // The graphics state starts from the node's defaults.
  if (GState* defaults = GetDefaultState()) {
    GState* graphics = nullptr;
    const GOrderedPtrVector& v = defaults->Children();
    for (uint32_t i = 0; i < v.Count() && graphics == nullptr; ++i) {
      GObject* child = v.At(i);
      if (child->GetId() == attrid::kGraphicState && child->IsKindOf(classid::kState))
        graphics = static_cast<GState*>(child);
    }
    if (graphics != nullptr && GetCurrentState() != nullptr) {
      GetCurrentState()->SetAttribute(graphics->DeepCopy());
      ForgetSubStates();
      OnConfigurationChanged(this);
    }
  }

  GState* page = GetSubState(attrid::kPageState);
  if (auto* transform = dynamic_cast<GAttribute*>(page->FindByClassId(classid::kTransformAttribute))) {
    auto* copy = static_cast<GAttribute*>(transform->DeepCopy());
    copy->SetChanged(1);
    if (GState* graphics = GetSubState(attrid::kGraphicState)) graphics->SetAttribute(copy);
  }
  ResetTextState();

  // A halftone the printer holds itself.
  GDitherMatrix* dither = GetDitherMatrix();
  if (dither != nullptr && dither->GetExtra() == 0 && dither->GetKey1() == 2 && dither->GetXResolution() == 600) {
    if (dither->GetKey2() == 18) VendorUniqueBare(s, kVUHalftone18);
    if (dither->GetKey2() == 22) VendorUniqueBare(s, kVUHalftone22);
  }

  GObject* config = GetConfiguration();
  const GValueAttribute* tray = Value(page, attrid::kPaperSource);
  GPageMedia media;
  const bool has_media = ReadPageMedia(page->FindById(attrid::kMedia), media);
  const bool custom = has_media && media.id >= 0x4000 && media.id <= 17383;
  const bool new_tray = tray != nullptr && (tray->GetValue() != last_media_source_ || custom);
  bool tray_sent = false;
  if (new_tray && tray->GetValue() == kTray5) {
    last_media_source_ = tray->GetValue();
    XLWriteUInt32(s, XLVendorUniqueCode(kVUTray5));
    XLWriteAttributeId(s, xlattr::VUExtension);
    XLWriteUByteArray(s, kTray5Name, sizeof kTray5Name);
    XLWriteAttributeId(s, xlattr::MediaSource);
    XLWriteOperator(s, xlop::VendorUnique);
    tray_sent = true;
  }

  // BeginPage's attributes.
  uint8_t orientation = 0;
  if (const GValueAttribute* angle = Value(page, attrid::kOrientation)) {
    switch (angle->GetValue()) {
      case 90: orientation = 1; break;
      case 180: orientation = 2; break;
      case 270: orientation = 3; break;
      default: orientation = 0; break;
    }
  }
  UByteAttr(s, xlattr::Orientation, orientation);

  if (duplex_mode_ == 0 && page_sides_ % 2 != 0) ++page_sides_;
  GDriverContext* context = GetDriverContext();
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  const GValueAttribute* no_duplex = Value(printer, attrid::kManualDuplexPass);
  if (no_duplex == nullptr || no_duplex->GetValue() == 0) {
    const GValueAttribute* duplex = Value(page, attrid::kDuplex);
    if (duplex != nullptr && duplex->GetValue() != duplex_mode_ &&
        (duplex->GetValue() == 0 || page_sides_ % 2 == 0)) {
      duplex_mode_ = duplex->GetValue();
      if (duplex_mode_ == 1) {
        UByteAttr(s, xlattr::DuplexPageMode, 0);
      } else if (duplex_mode_ == 2) {
        UByteAttr(s, xlattr::DuplexPageMode, 1);
      } else {
        UByteAttr(s, xlattr::SimplexPageMode, 0);
      }
    }
  }

  if (new_tray && !tray_sent) {
    last_media_source_ = tray->GetValue();
    if (GObject* table = config != nullptr ? config->FindById(attrid::kPdlTrayMap) : nullptr) {
      const GValueAttribute* source = dynamic_cast<const GValueAttribute*>(TableValue(table, last_media_source_));
      UByteAttr(s, xlattr::MediaSource, source != nullptr ? static_cast<uint8_t>(source->GetValue()) : 0);
    }
  }

  GObject* sizes = config != nullptr ? config->FindById(attrid::kPaperIds) : nullptr;
  if (has_media && sizes != nullptr) {
    current_media_ = media.media;
    media_hold_.Reset();
    if (media.object != nullptr && media.object->RefCount() >= 0) media_hold_.Reset(media.object);
    if (!media.type_name.empty() && media.type_name != last_media_type_) {
      UByteArrayAttr(s, xlattr::MediaType, media.type_name);
      last_media_type_ = media.type_name;
    }
    ++page_sides_;
    const int16_t id = media.id > 0x4000 && media.id <= 17383 ? int16_t{0x4000} : media.id;
    const auto* name = dynamic_cast<const GSelectionString*>(TableValue(sizes, id));
    if (name != nullptr) {
      UByteArrayAttr(s, xlattr::MediaSize, name->GetString());
    } else {
      const float width = static_cast<float>(media.size.width) / static_cast<float>(media.x_resolution);
      const float height = static_cast<float>(media.size.height) / static_cast<float>(media.y_resolution);
      if (orientation == 1 || orientation == 3) {
        XLWriteReal32XY(s, height, width);
      } else {
        XLWriteReal32XY(s, width, height);
      }
      XLWriteAttributeId(s, xlattr::CustomMediaSize);
      UByteAttr(s, xlattr::CustomMediaSizeUnits, 0);
      if (duplex_mode_ != 0 && page_sides_ % 2 == 0) ++page_sides_;
    }
  }
  XLWriteOperator(s, xlop::BeginPage);

  if (GObject* options = page->FindByClassId(classid::kChromalisEnhancedAttribute)) WriteColorOptions(options, false);
  if (GObject* options = page->FindByClassId(classid::kChromalisEnhancedAttributeVer2))
    WriteColorOptions(options, true);
  WriteDownloadedHalftone();
  XLOpSetClipMode(s, 0);

  page->ClearAllChanged();
  EnterPage();
  return TakeStreamError();
}

void GOstrel::WriteColorOptions(GObject* options, bool second_version) {
  XLStream* s = stream_.get();
  GObject* config = GetConfiguration();
  uint8_t grays[3], halftones[3], edge = 0;
  if (!second_version) {
    const auto* o = dynamic_cast<const GChromalisEnhancedAttribute*>(options);
    if (o == nullptr) return;
    for (int kind = 0; kind < 3; ++kind) {
      grays[kind] = DeviceValue<GNeutralGrays>(config, Option(*o, kind, 0));
      halftones[kind] = DeviceValue<GHalftoneEnhanced>(config, Option(*o, kind, 1));
    }
    edge = DeviceValue<GEdgeControl>(config, Option(*o, 3, 2));
    XLOpSetNeutralAxisByObject(s, grays[0], grays[1], grays[2]);
    XLOpSetHalftoneMethodByObject(s, halftones[0], halftones[1], halftones[2]);
    const uint8_t adaptive = edge != 0 ? 1 : 0;
    if (GetSubState(attrid::kDocumentState)->FindById(attrid::kAdaptiveHalftoningForm) != nullptr) {
      XLOpSetAdaptiveHalftoning(s, adaptive);
    } else {
      XLOpSetAdaptiveHalftoningByObject(s, adaptive, adaptive, adaptive);
    }
    XLOpSetColorTrapping(s, edge);
    XLOpSetColorTreatment(s, DeviceValue<GSRGBColor>(config, Option(*o, 3, 3)));
    return;
  }
  const auto* o = dynamic_cast<const GChromalisEnhancedAttributeVer2*>(options);
  if (o == nullptr) return;
  uint8_t srgb[3];
  for (int kind = 0; kind < 3; ++kind) {
    grays[kind] = DeviceValue<GNeutralGrays>(config, Option(*o, kind, 0));
    halftones[kind] = DeviceValue<GHalftoneEnhanced>(config, Option(*o, kind, 1));
    srgb[kind] = DeviceValue<GSRGBExtension>(config, Option(*o, kind, 3));
  }
  edge = DeviceValue<GEdgeControl>(config, Option(*o, 3, 2));
  XLOpSetNeutralAxisByObject(s, grays[0], grays[1], grays[2]);
  XLOpSetHalftoneMethodByObject(s, halftones[0], halftones[1], halftones[2]);
  GDriverContext* context = GetDriverContext();
  const GValueAttribute* form =
      Value(context != nullptr ? context->GetPrinterSettings() : nullptr, attrid::kColorTreatmentForm);
  if (form != nullptr && form->GetValue() == 5) {
    XLOpVendorUnique1004(s, srgb[0], srgb[1], srgb[2]);
  } else {
    XLOpSetColorTreatmentByObject(s, srgb[0], srgb[1], srgb[2]);
  }
  XLOpSetAdaptiveHalftoning(s, edge != 0 ? 1 : 0);
  XLOpSetColorTrapping(s, edge);
}

void GOstrel::WriteDownloadedHalftone() {
  GDitherMatrix* dither = GetDitherMatrix();
  if (dither == nullptr || dither->GetExtra() == 0) return;
  XLStream* s = stream_.get();
  const uint8_t width = dither->GetWidth();
  const uint8_t height = dither->GetHeight();
  XLOpSetHalftoneMethodDither(s, width, height, 2, 0);
  std::vector<uint8_t> cells(static_cast<size_t>(width) * height);
  const uint32_t copied = dither->CopyCells(cells, width, height);
  XLWriteDataLength(s, copied);
  XLWriteRawBytes(s, cells.data(), copied);
}
