// Page set-up of the PCL XL back-end: the page start ends the previous page on the output channel,
// returns the graphics state to the page's defaults, selects tray, media, orientation and duplex mode,
// writes BeginPage, and sets the page-wide colour treatment and halftone. Tray, media type and duplex
// mode are sent only when they change (a custom paper size sends its tray on every page).
#include <cstring>
#include <string_view>
#include <variant>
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

// The page orientation of the angle setting (0, 90, 180 or 270 degrees; portrait for any other value).
XLOrientation OrientationOf(const GValueAttribute* angle) {
  switch (angle != nullptr ? angle->GetValue() : 0) {
    case 90: return XLOrientation::Landscape;
    case 180: return XLOrientation::ReversePortrait;
    case 270: return XLOrientation::ReverseLandscape;
    default: return XLOrientation::Portrait;
  }
}

bool IsLandscape(XLOrientation o) { return o == XLOrientation::Landscape || o == XLOrientation::ReverseLandscape; }

// The sides attribute of a duplex mode: 1 binds on the long edge, 2 on the short edge, others are simplex.
std::variant<XLDuplexPageMode, XLSimplexPageMode> SidesOf(int16_t duplex_mode) {
  if (duplex_mode == 1) return XLDuplexPageMode::HorizontalBinding;
  if (duplex_mode == 2) return XLDuplexPageMode::VerticalBinding;
  return XLSimplexPageMode::FrontSide;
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
  RestoreDefaultGraphicState();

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
    if (dither->GetKey2() == 18) XLOpVendorUnique(s, kVUHalftone18);
    if (dither->GetKey2() == 22) XLOpVendorUnique(s, kVUHalftone22);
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
    XLOpVendorUniqueMediaSource(s, kVUTray5, kTray5Name);
    tray_sent = true;
  }

  // BeginPage's attributes.
  XLPageSetup setup;
  setup.orientation = OrientationOf(Value(page, attrid::kOrientation));

  if (duplex_mode_ == 0 && page_sides_ % 2 != 0) ++page_sides_;
  GDriverContext* context = GetDriverContext();
  GObject* printer = context != nullptr ? context->GetPrinterSettings() : nullptr;
  const GValueAttribute* no_duplex = Value(printer, attrid::kManualDuplexPass);
  if (no_duplex == nullptr || no_duplex->GetValue() == 0) {
    // Pages are two-sided only while the document is: a document whose duplex was dropped (paper the
    // duplex unit cannot take) prints its pages one-sided, as its header says.
    const GValueAttribute* document = Value(GetSubState(attrid::kDocumentState), attrid::kDuplex);
    const bool document_duplex = document == nullptr || document->GetValue() != 0;
    if (const GValueAttribute* duplex = Value(page, attrid::kDuplex)) {
      const int16_t wanted = document_duplex ? duplex->GetValue() : int16_t{0};
      if (wanted != duplex_mode_ && (wanted == 0 || page_sides_ % 2 == 0)) {
        duplex_mode_ = wanted;
        setup.sides = SidesOf(duplex_mode_);
      }
    }
  }

  if (new_tray && !tray_sent) {
    last_media_source_ = tray->GetValue();
    if (GObject* table = config != nullptr ? config->FindById(attrid::kPdlTrayMap) : nullptr) {
      const GValueAttribute* source = dynamic_cast<const GValueAttribute*>(TableValue(table, last_media_source_));
      setup.mediaSource = source != nullptr ? static_cast<uint8_t>(source->GetValue()) : 0;
    }
  }

  GObject* sizes = config != nullptr ? config->FindById(attrid::kPaperIds) : nullptr;
  if (has_media && sizes != nullptr) {
    current_media_ = media.media;
    media_hold_.Reset();
    if (media.object != nullptr && media.object->RefCount() >= 0) media_hold_.Reset(media.object);
    if (!media.type_name.empty() && media.type_name != last_media_type_) {
      setup.mediaType = media.type_name;
      last_media_type_ = media.type_name;
    }
    ++page_sides_;
    const int16_t id = media.id > 0x4000 && media.id <= 17383 ? int16_t{0x4000} : media.id;
    const auto* name = dynamic_cast<const GSelectionString*>(TableValue(sizes, id));
    if (name != nullptr) {
      setup.mediaSize = std::string_view(name->GetString());
    } else {
      // A custom size in inches, across the page as it lies.
      const float width = static_cast<float>(media.size.width) / static_cast<float>(media.x_resolution);
      const float height = static_cast<float>(media.size.height) / static_cast<float>(media.y_resolution);
      setup.mediaSize = IsLandscape(setup.orientation) ? XLPageSetup::Custom{height, width, XLMeasure::Inch}
                                                       : XLPageSetup::Custom{width, height, XLMeasure::Inch};
      if (duplex_mode_ != 0 && page_sides_ % 2 == 0) ++page_sides_;
    }
  }
  XLOpBeginPage(s, setup);
  page_ctm_ = GTransformAttribute(0, GShortPoint{0, 0}, 1.0f, 1.0f);

  if (GObject* options = page->FindByClassId(classid::kChromalisEnhancedAttribute)) WriteColorOptions(options, false);
  if (GObject* options = page->FindByClassId(classid::kChromalisEnhancedAttributeVer2))
    WriteColorOptions(options, true);
  WriteDownloadedHalftone();
  XLOpSetClipMode(s, XLClipMode::NonZeroWinding);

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
  XLOpSetHalftoneMethodDither(s, width, height, XLColorDepth::Bits8, XLDataType::UByte);
  std::vector<uint8_t> cells(static_cast<size_t>(width) * height);
  const uint32_t copied = dither->CopyCells(cells, width, height);
  XLWriteDataLength(s, copied);
  XLWriteRawBytes(s, cells.data(), copied);
}
