#include "rulesquality.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/attrids.h"
#include "core/modelrec.h"
#include "paperopts.h"
#include "uictx.h"

namespace {

// Tip messages.
constexpr int16_t kNotForThisMedia = 5171;
using uirule::kTurnDuplexOff;
constexpr int16_t kTurnPageRasterOff = 5153;
using uirule::kSetScaleTo100;
using uirule::kSetOnePagePerSheet;
using uirule::kTurnBookletOff;
using uirule::kTurnFitToPageOff;
constexpr int16_t kNoPermission = 5137;
constexpr int16_t kNoWatermarkPermission = 5168;
constexpr int16_t kRasterTurnTextAsBlackOff = 14120;
constexpr int16_t kRasterWatermarkConflict = 14121;
constexpr int16_t kRasterOnePagePerSheet = 14122;
constexpr int16_t kRasterTurnPageRasterOff = 14123;
constexpr int16_t kRasterScaleTo100 = 14124;

constexpr char kPlainKey[] = "Plain";
constexpr int16_t kFullSize = 100;

// Rendering modes (PCL 5e).
constexpr int16_t kRenderAutomatic = 0;
constexpr int16_t kRenderGraphicsRaster = 2;
constexpr int16_t kRenderPageRaster = 3;

// Radio indexes of the print quality.
constexpr int16_t kBest = 0;
constexpr int16_t kNormal = 1;
constexpr int16_t kFastNormal = 2;
constexpr int16_t kFast = 3;

bool Contains(const std::vector<int32_t>& ids, std::initializer_list<int32_t> wanted) {
  return std::any_of(ids.begin(), ids.end(), [&wanted](int32_t id) {
    return std::find(wanted.begin(), wanted.end(), id) != wanted.end();
  });
}

// A setting's 16-bit value anywhere in the settings, or the fallback when there is none.
int16_t ValueOr(GUIContext* context, int32_t id, int16_t fallback) {
  int16_t value = 0;
  return context->GetSettingsView().GetValue(id, value) ? value : fallback;
}

std::string FirstPageMediaKey(GUIContext* context) {
  std::string key;
  context->GetSettingsView().GetString(attrid::kMediaType, key);
  return key;
}

void SetMessage(GUIContext* context, int32_t id, int16_t message) { context->GetUIStateView().SetValue(id, message); }

}  // namespace

// ---- GPrintQualityRule -----------------------------------------------------------------------------------

namespace {

// What a paper type allows: the tips beside Fast and Fast Normal (which grey them), whether the photo
// printing buttons are offered, and the quality (radio index) and photo mode that a change to the type
// brings.
struct QualityRow {
  int16_t fastState;
  int16_t fastMessage;
  int16_t fastNormalState;
  int16_t fastNormalMessage;
  bool photoOffered;
  int16_t quality;
  int16_t photoMode;
};

// Plain papers take every quality and bring Fast Normal.
constexpr QualityRow kPlainRow{0, 0, 0, 0, false, kFastNormal, 0};
// Coated and photo-quality papers, and the other inkjet and photo papers: Best and Normal only.
constexpr QualityRow kCoatedRow{1, kNotForThisMedia, 1, kNotForThisMedia, false, kBest, 0};
// The glossy photo papers also take the photo printing modes and bring the first of them.
constexpr QualityRow kGlossyRow{1, kNotForThisMedia, 1, kNotForThisMedia, true, kBest, 1};
// Transparencies print Fast but not Fast Normal, and bring Normal.
constexpr QualityRow kTransparencyRow{0, 0, 1, kNotForThisMedia, false, kNormal, 0};
// Brochure papers, labels and the user's own types: Best and Normal, bringing Normal.
constexpr QualityRow kBrochureRow{1, kNotForThisMedia, 1, kNotForThisMedia, false, kNormal, 0};

const QualityRow& RowOfKey(GObject* configuration, const std::string& key) {
  struct Named {
    const char* key;
    const QualityRow& row;
  };
  static const Named kNamed[] = {
      {"Plain", kPlainRow},        {"Letterhead", kPlainRow},          {"ThickPlain", kPlainRow},
      {"ThickPhoto", kGlossyRow},  {"Transparency", kTransparencyRow}, {"BrochPaper", kBrochureRow},
      {"InkjetPaper", kCoatedRow}, {"PhotoPaper", kCoatedRow},
  };
  for (const Named& named : kNamed) {
    if (key == named.key) return named.row;
  }
  // The branded papers, by their type's string id.
  switch (MediaKeyToStringId(configuration, key)) {
    case 2501:
    case 2502:
    case 2504:
    case 2505:
    case 2514:
    case 2515:
      return kCoatedRow;
    case 2506:
    case 2507:
    case 2508:
    case 2509:
      return kGlossyRow;
    case uimedia::kBrandedTransparency:
      return kTransparencyRow;
    default:
      // Brochure papers, labels, and any key the model does not know (the user's own types).
      return kBrochureRow;
  }
}

const QualityRow& CurrentRow(GUIContext* context) {
  return RowOfKey(context->GetConfiguration(), FirstPageMediaKey(context));
}

// Whether the row's type takes the quality (radio index): its row greys Fast or Fast Normal.
bool RowTakes(const QualityRow& row, int16_t quality) {
  return !(quality == kFast && row.fastState != 0) && !(quality == kFastNormal && row.fastNormalState != 0);
}

}  // namespace

GPrintQualityRule::GPrintQualityRule(GUIContext* context)
    : GRule(context),
      quality_(std::make_unique<GPrintQualityFeature>(context)),
      photo_(std::make_unique<GPhotoPrintingFeature>(context)) {}

GPrintQualityRule::~GPrintQualityRule() = default;

void GPrintQualityRule::WriteTips() {
  GUIContext* context = GetContext();
  const QualityRow& row = CurrentRow(context);
  const int16_t photoState = row.photoOffered ? 0 : 1;
  RaiseValue(attrid::kUIBestTipState, 0);
  RaiseValue(attrid::kUINormalTipState, 0);
  RaiseValue(attrid::kUIFastTipState, row.fastState);
  RaiseValue(attrid::kUIFastNormalTipState, row.fastNormalState);
  RaiseValue(attrid::kUIPhotoFirstDisabled, photoState);
  RaiseValue(attrid::kUIPhotoSecondDisabled, photoState);
  SetMessage(context, attrid::kUIBestTipMessage, 0);
  SetMessage(context, attrid::kUIFastTipMessage, row.fastMessage);
  SetMessage(context, attrid::kUIFastNormalTipMessage, row.fastNormalMessage);
  SetMessage(context, attrid::kUINormalTipMessage, 0);
}

void GPrintQualityRule::ReapplyQuality() {
  photo_->SetPhotoMode(photo_->GetPhotoMode());
  quality_->SetQuality(quality_->GetQuality());
}

// The stored quality and its resolution are left as they are until the user changes the quality, the paper
// type or the first page's paper: a sheet opened and closed without a change keeps the document's settings.
void GPrintQualityRule::Initialize() { WriteTips(); }

void GPrintQualityRule::Evaluate(const std::vector<int32_t>& changed, bool) {
  // A chosen Quick Set writes its paper type together with the quality and photo mode it was saved
  // with: the type's row then brings nothing, or a set saved at Best on letterhead would come back at
  // Fast Normal. A set that holds no quality (stored when sets kept fewer settings) and leaves one its
  // type does not take gets the row's.
  const bool quickSetChosen = Contains(changed, {attrid::kPresetName});
  for (int32_t id : changed) {
    if (id == attrid::kMediaType || id == attrid::kPresetName || id == attrid::kPrintQuality ||
        id == attrid::kPhotoPrintingMode) {
      // The tips follow the type alone; a chosen Quick Set or quality keeps the quality it brought.
      for (int32_t state : {attrid::kUIBestTipState, attrid::kUINormalTipState, attrid::kUIFastTipState,
                            attrid::kUIFastNormalTipState, attrid::kUIPhotoFirstDisabled,
                            attrid::kUIPhotoSecondDisabled}) {
        ClearValue(state);
      }
      WriteTips();
      const QualityRow& row = CurrentRow(GetContext());
      if (id == attrid::kMediaType && (!quickSetChosen || !RowTakes(row, quality_->GetQuality()))) {
        photo_->SetPhotoMode(row.photoMode);
        quality_->SetQuality(row.quality);
      } else if (id == attrid::kPhotoPrintingMode && !quickSetChosen) {
        // The resolution follows the photo mode as it follows the quality, whichever was chosen last. A
        // Quick Set brings the resolution it was saved with.
        quality_->SetQuality(quality_->GetQuality());
      }
    } else if (id == attrid::kDifferentFirstPage) {
      ReapplyQuality();
    }
  }
}

// ---- GBlackInkRule ---------------------------------------------------------------------------------------

void GBlackInkRule::Initialize() {
  SetMessage(GetContext(), attrid::kBlackInkTipMessage, 0);
  ClearValue(attrid::kBlackInkLock);
}

void GBlackInkRule::Evaluate(const std::vector<int32_t>& changed, bool full) {
  GUIContext* context = GetContext();
  const bool plain = FirstPageMediaKey(context) == kPlainKey;
  const bool duplex = ValueOr(context, attrid::kDuplex, 0) != 0;
  if (full || Contains(changed, {attrid::kGrayMethod, attrid::kDuplex, attrid::kMediaType})) {
    if (ValueOr(context, attrid::kGrayMethod, 0) != 0 && (!plain || duplex))
      context->GetSettingsView().SetValue(attrid::kGrayMethod, 0);
  }
  const bool duplexPossible =
      ValueOr(context, attrid::kDuplexUnit, 0) != 0 || ValueOr(context, attrid::kManualDuplex, 0) != 0;
  if (!plain || (duplex && duplexPossible)) {
    RaiseValue(attrid::kBlackInkLock, 1);
    SetMessage(context, attrid::kBlackInkTipMessage, duplex ? kTurnDuplexOff : kNotForThisMedia);
  } else {
    SetMessage(context, attrid::kBlackInkTipMessage, 0);
  }
}

// ---- GTrueTypeBitmapRule ---------------------------------------------------------------------------------

void GTrueTypeBitmapRule::Initialize() {
  SetMessage(GetContext(), attrid::kUIPrintTrueTypeTipMessage, 0);
  ClearValue(attrid::kUIPrintTrueTypeState);
}

void GTrueTypeBitmapRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  // Bit 0 of the page-scaling capability: the printer scales and lays out pages itself, so that only a
  // page sent as raster stands in the way.
  GObject* configuration = context->GetConfiguration();
  GObject* list = configuration != nullptr ? configuration->FindById(attrid::kCapabilityList) : nullptr;
  auto* scaling =
      dynamic_cast<GCapabilities*>(list != nullptr ? list->FindById(attrid::kCapabilityPageScaling) : nullptr);
  int16_t message = 0;
  if (scaling != nullptr && scaling->IsSupported(0)) {
    if (ValueOr(context, attrid::kRenderMode, kRenderAutomatic) == kRenderPageRaster) message = kTurnPageRasterOff;
  } else if (ValueOr(context, attrid::kScale, kFullSize) != kFullSize) {
    message = kSetScaleTo100;
  } else if (ValueOr(context, attrid::kPagesPerSheet, 1) != 1) {
    message = kSetOnePagePerSheet;
  } else if (ValueOr(context, attrid::kFitToSize, 0) == 1) {
    message = kTurnFitToPageOff;
  } else if (ValueOr(context, attrid::kBooklet, 0) != 0) {
    message = kTurnBookletOff;
  }
  if (message == 0) return;
  RaiseValue(attrid::kUIPrintTrueTypeState, 1);
  GSettingsView settings = context->GetSettingsView();
  settings.SetValue(attrid::kPresetTrueTypeAsBitmaps, 0);
  settings.SetValue(attrid::kTrueTypeAsBitmaps, 0);
  SetMessage(context, attrid::kUIPrintTrueTypeTipMessage, message);
}

// ---- GRenderingModeRule ----------------------------------------------------------------------------------

void GRenderingModeRule::Initialize() {
  GUIContext* context = GetContext();
  for (int32_t message : {attrid::kUIPageRasterTipMessage, attrid::kUIGraphicsRasterTipMessage,
                          attrid::kUITextAsBlackTipMessage}) {
    SetMessage(context, message, 0);
  }
  for (int32_t state : {attrid::kUIPageRasterState, attrid::kUIGraphicsRasterState, attrid::kUITextAsBlackState})
    ClearValue(state);
}

void GRenderingModeRule::Evaluate(const std::vector<int32_t>& changed, bool full) {
  if (!full && !Contains(changed, {attrid::kPagesPerSheet, attrid::kWatermarkChosenName, attrid::kRenderMode,
                                   attrid::kScale, attrid::kPatternScaling, attrid::kTrueTypeAsBitmaps,
                                   attrid::kDryTime, attrid::kTextAsBlack, attrid::kWidthSensor})) {
    return;
  }
  GUIContext* context = GetContext();
  GSettingsView settings = context->GetSettingsView();
  const int16_t pages = ValueOr(context, attrid::kPagesPerSheet, 1);
  const int16_t mode = ValueOr(context, attrid::kRenderMode, kRenderAutomatic);
  const bool textAsBlack = ValueOr(context, attrid::kTextAsBlack, 0) == 1;
  std::u16string watermark;
  settings.GetWString(attrid::kWatermarkChosenName, watermark);
  const int16_t scale = ValueOr(context, attrid::kScale, kFullSize);
  const bool booklet = ValueOr(context, attrid::kBooklet, 0) != 0;
  const bool fitToPage = ValueOr(context, attrid::kFitToSize, 0) != 0;
  const bool layoutConflict = pages != 1 || !watermark.empty() || scale != kFullSize || booklet || fitToPage;

  // c: the message of the page-raster and text-as-black tips; d: that of the graphics-raster tip.
  int16_t c = 0;
  int16_t d = 0;
  if (mode == kRenderGraphicsRaster || mode == kRenderPageRaster) {
    if (layoutConflict) {
      // The layout wins without a word: the mode goes back to automatic.
      settings.SetValue(attrid::kRenderMode, kRenderAutomatic);
    } else if (mode == kRenderPageRaster) {
      settings.SetValue(attrid::kTextAsBlack, 0);
      RaiseValue(attrid::kUITextAsBlackState, 1);
      c = d = kRasterTurnPageRasterOff;
    } else if (textAsBlack) {
      RaiseValue(attrid::kUIPageRasterState, 1);
      c = kRasterTurnTextAsBlackOff;
    }
  } else {
    int16_t message = 0;
    if (pages != 1) {
      message = kRasterOnePagePerSheet;
    } else if (!watermark.empty()) {
      message = kRasterWatermarkConflict;
    } else if (scale != kFullSize) {
      message = kRasterScaleTo100;
    } else if (booklet) {
      message = kTurnBookletOff;
    } else if (fitToPage) {
      message = kTurnFitToPageOff;
    }
    if (message != 0) {
      RaiseValue(attrid::kUIPageRasterState, 1);
      RaiseValue(attrid::kUIGraphicsRasterState, 1);
      c = d = message;
    } else if (textAsBlack) {
      RaiseValue(attrid::kUIPageRasterState, 1);
      c = kRasterTurnTextAsBlackOff;
    }
  }
  if (c != 0) {
    SetMessage(context, attrid::kUITextAsBlackTipMessage, c);
    SetMessage(context, attrid::kUIPageRasterTipMessage, c);
  }
  if (d != 0) SetMessage(context, attrid::kUIGraphicsRasterTipMessage, d);
}

// ---- GCustomPaperRule ------------------------------------------------------------------------------------

void GCustomPaperRule::Initialize() {
  GUIContext* context = GetContext();
  SetMessage(context, attrid::kNoPermissionMessage, 0);
  SetMessage(context, attrid::kNoPermissionTipMessage, 0);
  ClearValue(attrid::kNoPermissionState);
  ClearValue(attrid::kNoPermissionTip);
}

void GCustomPaperRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  // The custom paper sizes and the watermark list: any restriction of the sheet.
  if (context->GetAccess() != 0) {
    RaiseValue(attrid::kNoPermissionState, 1);
    SetMessage(context, attrid::kNoPermissionMessage, kNoPermission);
  } else {
    ClearValue(attrid::kNoPermissionState);
  }
  // The Quick Sets' Save and Delete: a per-user sheet keeps its own Quick Sets despite the shared ones
  // being barred (the effective access drops that bit).
  if ((context->GetEffectiveAccess() & 3u) != 0) {
    RaiseValue(attrid::kNoPermissionTip, 1);
    SetMessage(context, attrid::kNoPermissionTipMessage, kNoPermission);
  } else {
    ClearValue(attrid::kNoPermissionTip);
  }
}

// ---- GWatermarkFontRule ----------------------------------------------------------------------------------

void GWatermarkFontRule::Initialize() {
  SetMessage(GetContext(), attrid::kWatermarkFontTipMessage, 0);
  ClearValue(attrid::kWatermarkFontState);
}

void GWatermarkFontRule::Evaluate(const std::vector<int32_t>&, bool) {
  GUIContext* context = GetContext();
  if (ValueOr(context, attrid::kWatermarkEditMark, 0) != 0) return;
  // The custom-paper rule's verdict, which runs before this rule in every pass.
  int16_t barred = 0;
  if (!context->GetSettingsView().GetValue(attrid::kNoPermissionState, barred)) return;
  if (barred == 0 && !context->HasOpenMark()) return;
  RaiseValue(attrid::kWatermarkFontState, 1);
  SetMessage(context, attrid::kWatermarkFontTipMessage, kNoWatermarkPermission);
}
