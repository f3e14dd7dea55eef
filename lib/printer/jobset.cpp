// The job and page states of the job controller: the document start's page settings, each page's state,
// the media records they carry, the check that the chosen paper can be printed, letterhead paper and the
// job information handed from one controller to another.
#include <string_view>

#include "core/coloropt.h"
#include "core/custsize.h"
#include "core/modelrec.h"
#include "core/state.h"
#include "core/valattr.h"
#include "graphics/transform.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "runtime/media.h"

using jobutil::AddCopy;
using jobutil::ReadValue;
using jobutil::ValueIs;
using jobutil::ValueOr;

namespace {

bool IsCustomId(int16_t id) { return id >= mediaid::kFirstCustom && id <= mediaid::kLastCustom; }

// Deep copies of every child of the source added to the state.
void AddChildCopies(GState& state, GObject* source) {
  if (source == nullptr) return;
  std::unique_ptr<GIterator> it = source->CreateIterator();
  while (it && it->Next()) {
    if (GObject* child = it->Current()) state.AddChild(child->DeepCopy());
  }
}

// The attribute id of an object (a media hides the accessor behind its media id).
int32_t AttributeIdOf(const GObject& object) { return object.GObject::GetId(); }
void SetAttributeId(GObject& object, int32_t id) { object.GObject::SetId(id); }

// The custom size of list 276 with that paper code, or none.
GCustomMediaSize* FindCustomSize(GObject* settings, int16_t paperCode) {
  GObject* list = settings != nullptr ? settings->FindById(jobid::kCustomSizes) : nullptr;
  if (list == nullptr) return nullptr;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child != nullptr && child->IsKindOf(GCustomMediaSize::kClassId)) {
      auto* size = static_cast<GCustomMediaSize*>(child);
      if (size->GetPaperCode() == paperCode) return size;
    }
  }
  return nullptr;
}

// Resolution and orientation of a settings tree; false when one is missing.
bool ReadGeometry(GObject* settings, int16_t& orientation, int16_t& x, int16_t& y) {
  GObject* resolution = settings != nullptr ? settings->FindById(jobid::kResolution) : nullptr;
  return ReadValue(settings, jobid::kOrientation, orientation) && ReadValue(resolution, jobid::kResolutionX, x) &&
         ReadValue(resolution, jobid::kResolutionY, y);
}

// Removes and deletes every attribute with that id from the tree.
void RemoveAllById(GObject* tree, int32_t id) {
  if (tree == nullptr) return;
  while (GObject* removed = tree->RemoveById(id)) DropObject(removed);
}

}  // namespace

// ---- media ----------------------------------------------------------------------------------------------

GMedia* GJobController::FindMediaBySize(int16_t paperId, int32_t orientation, uint16_t xResolution,
                                        uint16_t yResolution) {
  GMedia* media = nullptr;
  if (!IsCustomId(paperId)) {
    GMediaPool* list = GetMediaSizes();
    if (list == nullptr) return nullptr;
    GMedia* found = list->FindMediaById(paperId, orientation, xResolution, yResolution);
    if (found == nullptr) return nullptr;
    media = new GMedia(*found);
  } else {
    GCustomMediaSize* size = FindCustomSize(SettingsRoot(), paperId);
    if (size == nullptr) return nullptr;
    media = ComputePrintableArea(*size, GetPrinterSettings(), xResolution, yResolution, orientation).release();
    if (media == nullptr) return nullptr;
  }
  if (ValueIs(SettingsRoot(), jobid::kMarginFlag, 1)) ApplyMarginSettings(media);
  return media;
}

GMedia* GJobController::FindMedia(int16_t paperId) {
  if (!IsCustomId(paperId)) {
    int16_t orientation = 0, x = 0, y = 0;
    if (!ReadGeometry(Subtree(jobid::kPrinting), orientation, x, y)) return nullptr;
    return FindMediaBySize(paperId, orientation, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
  }
  GCustomMediaSize* size = FindCustomSize(SettingsRoot(), paperId);
  if (size == nullptr) return nullptr;
  GMedia* media = ComputePrintableAreaForMedia(*size, Subtree(jobid::kPrinting), GetPrinterSettings()).release();
  if (media != nullptr && ValueIs(SettingsRoot(), jobid::kMarginFlag, 1)) ApplyMarginSettings(media);
  return media;
}

void GJobController::ApplyMarginSettings(GMedia*& media) {
  if (media == nullptr) return;
  GObject* printer = GetPrinterSettings();
  int32_t m1 = ValueOr(printer, jobid::kHorizontalMargin, 0);
  int32_t m2 = ValueOr(printer, jobid::kVerticalMargin, 0);
  const int32_t rotation = media->GetRotation();
  if (rotation != 0 && rotation != 180) std::swap(m1, m2);
  const int32_t mx = static_cast<int32_t>(media->GetXResolution()) * m1 / 10000;
  const int32_t my = static_cast<int32_t>(media->GetYResolution()) * m2 / 10000;
  const GShortSize size = media->GetSize();
  const GShortSize printable{static_cast<int16_t>(size.width - 2 * mx), static_cast<int16_t>(size.height - 2 * my)};
  const GShortPoint origin{static_cast<int16_t>(mx), static_cast<int16_t>(my)};
  auto* replacement = new GMedia(media->GetName().c_str(), size, printable, origin, rotation, media->GetId(),
                                 media->GetXResolution(), media->GetYResolution(), mediaid::kAttribute,
                                 media->GetCode(), media->GetFirstName().c_str(), media->GetTypeName().c_str());
  DropObject(media);
  media = replacement;
}

void GJobController::RotateMedia(GMedia& media, int32_t orientation) {
  if (media.GetRotation() == orientation) return;
  const int16_t id = media.GetId();
  const int32_t attributeId = AttributeIdOf(media);
  std::unique_ptr<GMedia> fresh;
  if (id >= 0 && id < mediaid::kFirstCustom) {
    fresh.reset(FindMediaBySize(id, orientation, media.GetXResolution(), media.GetYResolution()));
  } else if (GCustomMediaSize* size = FindCustomSize(SettingsRoot(), id)) {
    fresh = ComputePrintableArea(*size, GetPrinterSettings(), media.GetXResolution(), media.GetYResolution(),
                                 orientation);
  }
  if (!fresh) return;
  media = *fresh;
  SetAttributeId(media, attributeId);
}

int16_t GJobController::FirstSheetLimit(bool forTypeName) {
  GObject* printing = Subtree(jobid::kPrinting);
  const bool duplex = ValueOr(printing, jobid::kDuplex, 0) != 0;
  const bool booklet = ValueOr(printing, jobid::kBooklet, 0) != 0;
  int16_t perSheet = 0;
  const bool hasPerSheet = ReadValue(printing, jobid::kPagesPerSheet, perSheet) ||
                           ReadValue(Subtree(jobid::kLayout), jobid::kPagesPerSheet, perSheet);
  if (!duplex || booklet) return forTypeName ? 2 : 1;
  if (hasPerSheet) return static_cast<int16_t>(2 * perSheet + (forTypeName ? 1 : 0));
  return forTypeName ? 3 : 2;
}

void GJobController::ApplyPageMedia(GState& state, GObject* printingDocument) {
  GObject* removed = state.RemoveById(jobid::kPaperId);
  if (removed == nullptr) return;
  GObject* result = removed;
  if (removed->IsKindOf(GValueAttribute::kClassId)) {
    if (GMedia* media = FindMedia(static_cast<GValueAttribute*>(removed)->GetValue())) {
      SetAttributeId(*media, jobid::kMedia);
      const bool firstSheet = pageCount_ < static_cast<uint32_t>(FirstSheetLimit(true)) || firstSheetOverride_ != 0 ||
                              !ValueIs(printingDocument, jobid::kDifferentFirstPage, 1);
      std::string typeName;
      if (jobutil::ReadString(printingDocument, firstSheet ? jobid::kFirstTypeName : jobid::kOtherTypeName, typeName))
        media->SetTypeName(typeName);
      if (pageCount_ != 0) state.AddChild(new GTransformAttribute(0, media->GetPrintableOrigin(), 1.0f, 1.0f));
      DropObject(removed);
      result = media;
    }
  }
  state.AddChild(result);
}

// ---- states ---------------------------------------------------------------------------------------------

GState* GJobController::PageSetup() {
  GObject* document = Subtree(jobid::kPrintingDocument);
  GObject* printing = Subtree(jobid::kPrinting);
  ApplyCopies(document, printing, Subtree(jobid::kPrintingPage), Subtree(jobid::kPhysical));

  auto* state = new GState(kDocumentStateKey);
  AddChildCopies(*state, printing);
  AddCopy(state, SettingsRoot(), jobid::kMarginFlag);

  const std::u16string& port = GetPortName();
  const bool local = port.starts_with(u"LPT") || port.starts_with(u"USB") || port.starts_with(u"DOT4");
  state->AddChild(new GValueAttribute(local ? 1 : 3, jobid::kPortKind));

  if (ValueIs(document, jobid::kCheckPaperFits, 1) && ValueIs(state, jobid::kFitToSize, 0))
    SetupPageGeometry(*state, document);
  ApplyPageMedia(*state, document);

  // Fit to size: the target paper's media record, or fit to size off.
  if (ValueIs(state, jobid::kFitToSize, 1)) {
    GObject* target = state->RemoveById(jobid::kFitTarget);
    GMedia* media = nullptr;
    if (target != nullptr && target->IsKindOf(GValueAttribute::kClassId))
      media = FindMedia(static_cast<GValueAttribute*>(target)->GetValue());
    if (media != nullptr) {
      SetAttributeId(*media, jobid::kFitMedia);
      state->AddChild(media);
    } else {
      jobutil::SetValue(state, jobid::kFitToSize, 0);
    }
    DropObject(target);
  }

  // Booklet: the booklet paper's media record, or booklet off.
  int16_t booklet = 0;
  if (ReadValue(state, jobid::kBooklet, booklet) && (booklet == 1 || booklet == 2)) {
    GObject* paper = state->RemoveById(jobid::kBookletPaper);
    GMedia* media = nullptr;
    if (postScriptBookletOrNup_ == 0 && paper != nullptr && paper->IsKindOf(GValueAttribute::kClassId))
      media = FindMedia(static_cast<GValueAttribute*>(paper)->GetValue());
    if (media != nullptr) {
      SetAttributeId(*media, jobid::kBookletMedia);
      state->AddChild(media);
    } else {
      jobutil::SetValue(state, jobid::kBooklet, 0);
    }
    DropObject(paper);
  }

  for (int32_t id : {293, 296, 297, 405}) AddCopy(state, document, id);
  if (FindKind<GAttribute>(document, 295) != nullptr) {
    for (int32_t id : {304, 295, 208, 227}) AddCopy(state, document, id);
  }

  // Colour options: the edge-control level of the newest colour attribute decides the enhancement.
  if (state->FindByClassId(GChromalisAttribute::kClassId) == nullptr &&
      state->FindByClassId(GChromalisEnhancedAttribute::kClassId) == nullptr) {
    if (auto* color = dynamic_cast<GChromalisEnhancedAttributeVer2*>(
            state->FindByClassId(GChromalisEnhancedAttributeVer2::kClassId))) {
      uint16_t code = 0;
      if (color->GetOption(3, 2, code)) jobutil::SetValue(state, jobid::kEnhancementLevel, code == 0x5D ? 0 : 4);
    }
  }

  int16_t halftone = 0;
  if (ReadValue(document, jobid::kHalftone, halftone)) {
    AddCopy(state, document, jobid::kHalftone);
    SelectGrayMethod(halftone == 22 ? 1 : 0);
  }
  AddCopy(state, document, jobid::kHalftoneSecond);

  if (postScript_ != 0) {
    for (int32_t id : {582, 584, 583, 570, 571, 605, 608}) AddCopy(state, document, id);
  }

  state->AddChild(GetWatermarkAttribute());
  state->AddChild(new GValueAttribute(static_cast<int16_t>(deviceValue_), jobid::kDeviceValue));
  AddCopy(state, document, jobid::kOtherPaperChoice);
  AddCopy(state, document, jobid::kOtherTypeName);
  return state;
}

GState* GJobController::MakePageState() {
  GObject* document = Subtree(jobid::kPrintingDocument);
  GObject* printing = Subtree(jobid::kPrinting);
  auto* state = new GState(kPageStateKey);
  AddChildCopies(*state, Subtree(jobid::kPrintingPage));
  for (int32_t id : {jobid::kOrientation, jobid::kPaperId, jobid::kResolution, jobid::kDuplex})
    AddCopy(state, printing, id);

  const uint32_t firstSheetPages = static_cast<uint32_t>(FirstSheetLimit(false));
  if (pageCount_ > firstSheetPages && ValueIs(document, jobid::kDifferentFirstPage, 1) && firstSheetOverride_ == 0)
    AddCopy(state, document, jobid::kOtherPaperChoice, jobid::kPaperChoice);
  else
    AddCopy(state, document, jobid::kPaperChoice);

  ApplyPageMedia(*state, document);
  if (ValueIs(Subtree(jobid::kPhysical), jobid::kLetterhead, 1)) CheckLetterhead(*state, printing);
  return state;
}

// ---- paper checks ---------------------------------------------------------------------------------------

void GJobController::SetupPageGeometry(GState& state, GObject*) {
  GObject* resolution = state.FindById(jobid::kResolution);
  const int16_t x = ValueOr(resolution, jobid::kResolutionX, 600);
  const int16_t y = ValueOr(resolution, jobid::kResolutionY, 600);
  const int16_t orientation = ValueOr(&state, jobid::kOrientation, 0);
  const int16_t paperId = ValueOr(&state, jobid::kPaperId, 1);

  int16_t paperCode = 0;
  if (MapFormToPaper(paperId, &paperCode) == 0) return;
  // A tray takes the paper unchanged.
  if (IsFormPrintable(orientation, x, y, 0, paperCode) != 0) return;

  const int16_t category = NormalizeMediaId(&state, paperId);
  const int16_t target = category == 22 || category == 39 ? 23 : category == 44 ? 43 : 1;
  jobutil::SetValue(&state, jobid::kFitTarget, target);
  jobutil::SetValue(&state, jobid::kFitCompanion, 1);
  jobutil::SetValue(&state, jobid::kFitToSize, 1);
  ResetPageOptions(state);
}

void GJobController::ResetPageOptions(GState& state, GObject* capabilities) {
  jobutil::SetValue(&state, jobid::kPagesPerSheet, 1);
  jobutil::SetValue(&state, jobid::kScale, 100);
  GCapabilities* scaling = FindKind<GCapabilities>(capabilities, jobid::kCapabilityScaling);
  if (ValueOr(&state, jobid::kOption293, 0) != 0 && (scaling == nullptr || !scaling->IsSupported(0)))
    jobutil::SetValue(&state, jobid::kOption293, 0);
  if (ValueOr(&state, jobid::kBooklet, 0) != 0) jobutil::SetValue(&state, jobid::kBooklet, 0);
}

void GJobController::ResetPageOptions(GState& state) { ResetPageOptions(state, Capabilities()); }

int GJobController::MapSettingThroughTable(GObject& state) {
  int16_t key = 0;
  if (!ReadValue(Subtree(jobid::kPhysical), jobid::kTableKey, key)) return 0;
  GObject* table = state.FindById(jobid::kTable);
  if (table == nullptr) return 0;
  bool listed = false;
  std::unique_ptr<GIterator> it = table->CreateIterator();
  while (!listed && it && it->Next()) {
    GObject* entry = it->Current();
    listed = entry != nullptr && entry->IsKindOf(GValueAttribute::kClassId) &&
             static_cast<GValueAttribute*>(entry)->GetValue() == key;
  }
  GObject* target = state.FindById(jobid::kTableEntry);
  GObject* source = state.FindById(key);
  if (!listed || target == nullptr || source == nullptr || target == source) return 0;
  // The source may be found inside the entry, which lets it go: it is held until its children are in.
  GCountedPtr keep(source);
  target->RemoveAll();
  std::unique_ptr<GIterator> children = source->CreateIterator();
  // The entry shares the children with their source (counted); an entry found inside its source is not
  // put into itself.
  while (children && children->Next()) {
    GObject* child = children->Current();
    if (child != nullptr && child != target) target->AddChild(child);
  }
  return 1;
}

// ---- letterhead -----------------------------------------------------------------------------------------

void GJobController::CheckLetterhead(GState& pageState, GObject* printing) {
  letterheadPage_ = 0;
  int16_t perSheet = 1;
  if (!ReadValue(printing, jobid::kPagesPerSheet, perSheet))
    ReadValue(Subtree(jobid::kLayout), jobid::kPagesPerSheet, perSheet);
  if (perSheet != 1) return;
  GMedia* media = FindKind<GMedia>(&pageState, jobid::kMedia);
  if (media == nullptr) return;
  const std::string& type = media->GetTypeName();
  if (type != "Letterhead" && type != "Preprinted") return;
  if (!ValueIs(&pageState, jobid::kDuplex, 0)) return;
  jobutil::SetValue(&pageState, jobid::kDuplex, 2);
  letterheadPage_ = 1;
}

int16_t GJobController::EmitLetterheadExtraPage() {
  if (letterheadPage_ == 0) return 0;
  if (pageCount_ > 0) --pageCount_;
  const int16_t started = SubmitCommand(MakePageStart());
  if (started != 0) return started;
  const int16_t ended = SubmitCommand(MakePageEnd());
  letterheadPage_ = 0;
  return ended;
}

void GJobController::CopyJobInformation(GJobController& destination, GJobController& source) {
  GObject* from = source.Subtree(jobid::kPrinting);
  GObject* to = destination.Subtree(jobid::kPrinting);
  if (from == nullptr || to == nullptr) return;
  for (int32_t id : {975, 1000, 999, 1007, 1008, 1022, 1131}) {
    GObject* moved = from->RemoveById(id);
    if (moved == nullptr) continue;
    // The destination keeps one entry per id.
    RemoveAllById(to, id);
    to->AddChild(moved);
  }
}
