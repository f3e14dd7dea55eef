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
#include "printer/sides.h"
#include "runtime/media.h"

using jobutil::AddCopy;
using jobutil::ReadValue;
using jobutil::ValueIs;
using jobutil::ValueOr;

namespace {

// Turns the job's settings trees into the states that describe the document and its pages. Both
// kinds of state start as copies, so later corrections do not touch the settings; paper codes in
// them are then replaced by full media records, looked up in the printer's list or computed from a
// custom size. An option whose paper cannot be resolved, such as fit to size or booklet, is
// switched off in the state. The page count, measured against the first sheet's limit, chooses
// between the first and the other paper source and type. The letterhead check runs last on a page,
// because it needs the finished media record.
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
// This changes the key under which a state finds the record; the paper id that the media's own
// GetId gives is a different value.
void SetAttributeId(GObject& object, int32_t id) { object.GObject::SetId(id); }

// The custom size of list 276 with that paper code, or none.
GCustomMediaSize* FindCustomSize(GObject* settings, int16_t paperCode) {
  GObject* list = settings != nullptr ? settings->FindById(attrid::kCustomSizes) : nullptr;
  if (list == nullptr) return nullptr;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child != nullptr && child->IsKindOf(GCustomMediaSize::kClassId)) {
      auto* size = static_cast<GCustomMediaSize*>(child);
      // If two sizes share a paper code, the first in the list wins.
      if (size->GetPaperCode() == paperCode) return size;
    }
  }
  return nullptr;
}

// Resolution and orientation of a settings tree; false when one is missing.
bool ReadGeometry(GObject* settings, int16_t& orientation, int16_t& x, int16_t& y) {
  GObject* resolution = settings != nullptr ? settings->FindById(attrid::kResolution) : nullptr;
  // Reading stops at the first missing value, so on false the later outputs keep what the caller
  // put in them.
  return ReadValue(settings, attrid::kOrientation, orientation) && ReadValue(resolution, attrid::kResolutionX, x) &&
         ReadValue(resolution, attrid::kResolutionY, y);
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
    // The pool keeps its own record. The caller owns this copy and may change its attribute id,
    // its type name or its margins.
    media = new GMedia(*found);
  } else {
    GCustomMediaSize* size = FindCustomSize(SettingsRoot(), paperId);
    if (size == nullptr) return nullptr;
    media = ComputePrintableArea(*size, GetPrinterSettings(), xResolution, yResolution, orientation).release();
    if (media == nullptr) return nullptr;
  }
  if (ValueIs(SettingsRoot(), attrid::kEdgeToEdge, 1)) ApplyMarginSettings(media);
  return media;
}

GMedia* GJobController::FindMedia(int16_t paperId) {
  if (!IsCustomId(paperId)) {
    int16_t orientation = 0, x = 0, y = 0;
    // A listed paper needs the orientation and both resolutions, and without them there is no
    // media. The custom branch below passes the whole printing tree to the computation instead.
    if (!ReadGeometry(Subtree(attrid::kPrinting), orientation, x, y)) return nullptr;
    return FindMediaBySize(paperId, orientation, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
  }
  GCustomMediaSize* size = FindCustomSize(SettingsRoot(), paperId);
  if (size == nullptr) return nullptr;
  GMedia* media = ComputePrintableAreaForMedia(*size, Subtree(attrid::kPrinting), GetPrinterSettings()).release();
  if (media != nullptr && ValueIs(SettingsRoot(), attrid::kEdgeToEdge, 1)) ApplyMarginSettings(media);
  return media;
}

// The pointer is passed by reference because the record is replaced, not edited: the old one is
// dropped, and any other pointer to it must not be used afterwards.
void GJobController::ApplyMarginSettings(GMedia*& media) {
  if (media == nullptr) return;
  GObject* printer = GetPrinterSettings();
  int32_t m1 = ValueOr(printer, attrid::kHorizontalMargin, 0);
  int32_t m2 = ValueOr(printer, attrid::kVerticalMargin, 0);
  const int32_t rotation = media->GetRotation();
  // The margins are given for the upright sheet, so at 90 or 270 degrees the horizontal and
  // vertical values change places.
  if (rotation != 0 && rotation != 180) std::swap(m1, m2);
  // Integer division cuts the fraction: a resolution of 600 and a margin of 1667 give 1000200 /
  // 10000 = 100 dots. A width of 5100 then leaves 4900 printable, starting at 100.
  const int32_t mx = static_cast<int32_t>(media->GetXResolution()) * m1 / 10000;
  const int32_t my = static_cast<int32_t>(media->GetYResolution()) * m2 / 10000;
  const GShortSize size = media->GetSize();
  const GShortSize printable{static_cast<int16_t>(size.width - 2 * mx), static_cast<int16_t>(size.height - 2 * my)};
  const GShortPoint origin{static_cast<int16_t>(mx), static_cast<int16_t>(my)};
  auto* replacement = new GMedia(media->GetName().c_str(), size, printable, origin, rotation, media->GetId(),
                                 media->GetXResolution(), media->GetYResolution(), attrid::kMediaRecord,
                                 media->GetCode(), media->GetFirstName().c_str(), media->GetTypeName().c_str());
  DropObject(media);
  media = replacement;
}

void GJobController::RotateMedia(GMedia& media, int32_t orientation) {
  if (media.GetRotation() == orientation) return;
  const int16_t id = media.GetId();
  // Read before the assignment below and set again after it, so that the rotated record is still
  // found under the same key.
  const int32_t attributeId = AttributeIdOf(media);
  std::unique_ptr<GMedia> fresh;
  if (id >= 0 && id < mediaid::kFirstCustom) {
    fresh.reset(FindMediaBySize(id, orientation, media.GetXResolution(), media.GetYResolution()));
  } else if (GCustomMediaSize* size = FindCustomSize(SettingsRoot(), id)) {
    fresh = ComputePrintableArea(*size, GetPrinterSettings(), media.GetXResolution(), media.GetYResolution(),
                                 orientation);
  }
  // When no record exists for the new orientation the media stays as it was, unrotated, and the
  // caller is not told.
  if (!fresh) return;
  media = *fresh;
  SetAttributeId(media, attributeId);
}

// Gives the page count at which the first sheet ends, in two forms for two comparisons.
// MakePageState tests "greater than" with the plain limit, ApplyPageMedia tests "less than" with
// the limit that is one higher, so both switch at the same page. With two sides and 2 pages per
// side the limits are 4 and 5: page 4 still belongs to the first sheet, page 5 does not.
int16_t GJobController::FirstSheetLimit(bool forTypeName) {
  GObject* printing = Subtree(attrid::kPrinting);
  // Two pages to the first sheet only where the job prints both its sides, as every node decides them: a
  // two-sided setting that the job drops (its paper, a page group's type, the printer's means) is that of
  // a one-sided job.
  const bool duplex = jobsides::Decide(SettingsRoot(), this) != jobsides::Sides::kOneSided;
  const bool booklet = ValueOr(printing, attrid::kBooklet, 0) != 0;
  int16_t perSheet = 0;
  // The printing tree is asked first; the page layout counts only when the tree has no such value.
  const bool hasPerSheet = ReadValue(printing, attrid::kPagesPerSheet, perSheet) ||
                           ReadValue(Subtree(attrid::kPageLayout), attrid::kPagesPerSheet, perSheet);
  if (!duplex || booklet) return forTypeName ? 2 : 1;
  if (hasPerSheet) return static_cast<int16_t>(2 * perSheet + (forTypeName ? 1 : 0));
  return forTypeName ? 3 : 2;
}

void GJobController::ApplyPageMedia(GState& state, GObject* printingDocument) {
  // The paper entry leaves the state here and exactly one object goes back at the end: the media
  // record, or the entry itself when it is no plain value or no media is found. A reader must
  // therefore be ready for either.
  GObject* removed = state.RemoveById(attrid::kPaper);
  if (removed == nullptr) return;
  GObject* result = removed;
  if (removed->IsKindOf(GValueAttribute::kClassId)) {
    if (GMedia* media = FindMedia(static_cast<GValueAttribute*>(removed)->GetValue())) {
      SetAttributeId(*media, attrid::kMedia);
      // The first sheet's type also applies to later pages when firstSheetOverride_ is set or the
      // job has no different first page.
      const bool firstSheet = pageCount_ < static_cast<uint32_t>(FirstSheetLimit(true)) || firstSheetOverride_ != 0 ||
                              !ValueIs(printingDocument, attrid::kDifferentFirstPage, 1);
      std::string typeName;
      if (jobutil::ReadString(printingDocument, firstSheet ? attrid::kMediaType : attrid::kOtherMediaType, typeName))
        media->SetTypeName(typeName);
      // While the page count is still 0 no origin transform is added.
      if (pageCount_ != 0) state.AddChild(new GTransformAttribute(0, media->GetPrintableOrigin(), 1.0f, 1.0f));
      DropObject(removed);
      result = media;
    }
  }
  state.AddChild(result);
}

// ---- states ---------------------------------------------------------------------------------------------

GState* GJobController::PageSetup() {
  GObject* document = Subtree(attrid::kPrintingDocument);
  GObject* printing = Subtree(attrid::kPrinting);
  ApplyCopies(document, printing, Subtree(attrid::kPrintingPage), Subtree(attrid::kPhysicalSettings));

  auto* state = new GState(attrid::kDocumentState);
  // From here on the state has its own copies, so switching an option off below leaves the job's
  // settings untouched.
  AddChildCopies(*state, printing);
  AddCopy(state, SettingsRoot(), attrid::kEdgeToEdge);
  // The n-up settings sit at the settings root; the n-up filter reads them from the document.
  AddCopy(state, SettingsRoot(), attrid::kPageLayout);

  // A port such as "LPT1" or "USB001" gives 1; other names, the empty one included, give 3. The
  // comparison is case-sensitive.
  const std::u16string& port = GetPortName();
  const bool local = port.starts_with(u"LPT") || port.starts_with(u"USB") || port.starts_with(u"DOT4");
  state->AddChild(new GValueAttribute(local ? 1 : 3, attrid::kPortKind));

  // This has to come before ApplyPageMedia, since it reads the paper as a plain code that
  // ApplyPageMedia replaces with a record. It also has to come before the fit-to-size step, which
  // resolves the target paper chosen here.
  if (ValueIs(document, attrid::kScaleFromLarge, 1) && ValueIs(state, attrid::kFitToSize, 0))
    SetupPageGeometry(*state, document);
  ApplyPageMedia(*state, document);

  // Fit to size: the target paper's media record, or fit to size off.
  if (ValueIs(state, attrid::kFitToSize, 1)) {
    // The target is taken out as a paper code and comes back as a media record under another key,
    // so the code itself does not stay in the state.
    GObject* target = state->RemoveById(attrid::kFitTargetPaper);
    GMedia* media = nullptr;
    if (target != nullptr && target->IsKindOf(GValueAttribute::kClassId))
      media = FindMedia(static_cast<GValueAttribute*>(target)->GetValue());
    if (media != nullptr) {
      SetAttributeId(*media, attrid::kFitTargetMedia);
      state->AddChild(media);
    } else {
      jobutil::SetValue(state, attrid::kFitToSize, 0);
    }
    DropObject(target);
  }

  // Booklet: the booklet paper's media record, or booklet off.
  int16_t booklet = 0;
  if (ReadValue(state, attrid::kBooklet, booklet) && (booklet == 1 || booklet == 2)) {
    GObject* paper = state->RemoveById(attrid::kBookletPaper);
    GMedia* media = nullptr;
    // A non-zero postScriptBookletOrNup_ skips the lookup; media then stays null and booklet is
    // switched off in this state.
    if (postScriptBookletOrNup_ == 0 && paper != nullptr && paper->IsKindOf(GValueAttribute::kClassId))
      media = FindMedia(static_cast<GValueAttribute*>(paper)->GetValue());
    if (media != nullptr) {
      SetAttributeId(*media, attrid::kBookletMedia);
      state->AddChild(media);
    } else {
      jobutil::SetValue(state, attrid::kBooklet, 0);
    }
    DropObject(paper);
  }

  for (int32_t id :
       {attrid::kTrueTypeAsBitmaps, attrid::kPrintColorAsGray, attrid::kRasterMode, attrid::kRasterCompression})
    AddCopy(state, document, id);
  // The colour entries are copied as a group, and only if the document has colour options.
  if (FindKind<GAttribute>(document, attrid::kColorOptions) != nullptr) {
    for (int32_t id :
         {attrid::kColorMode, attrid::kColorOptions, attrid::kDefaultColorOptions, attrid::kColorOptionsAlternate})
      AddCopy(state, document, id);
  }

  // Colour options: the edge-control level of the newest colour attribute decides the enhancement.
  if (state->FindByClassId(GChromalisAttribute::kClassId) == nullptr &&
      state->FindByClassId(GChromalisEnhancedAttribute::kClassId) == nullptr) {
    // Reached only when neither of the two other colour classes is in the state. Option code 0x5D
    // sets level 0, another code sets 4, and if the option cannot be read the level stays as it
    // was.
    if (auto* color = dynamic_cast<GChromalisEnhancedAttributeVer2*>(
            state->FindByClassId(GChromalisEnhancedAttributeVer2::kClassId))) {
      uint16_t code = 0;
      if (color->GetOption(3, 2, code)) jobutil::SetValue(state, attrid::kEnhancementLevel, code == 0x5D ? 0 : 4);
    }
  }

  int16_t halftone = 0;
  if (ReadValue(document, attrid::kDitherKey, halftone)) {
    AddCopy(state, document, attrid::kDitherKey);
    // Only the value 22 selects method 1. Without a dither entry no selection is made at all.
    SelectGrayMethod(halftone == 22 ? 1 : 0);
  }
  AddCopy(state, document, attrid::kResolutionDitherKey);

  if (postScript_ != 0) {
    for (int32_t id :
         {attrid::kCustomScreen, attrid::kScreenAngle, attrid::kScreenFrequency, attrid::kPostScriptFontMode,
          attrid::kPostScriptFontRestriction, attrid::kInkSet, attrid::kSpotColor})
      AddCopy(state, document, id);
  }

  state->AddChild(GetWatermarkAttribute());
  state->AddChild(new GValueAttribute(static_cast<int16_t>(deviceValue_), attrid::kDeviceValue));
  AddCopy(state, document, attrid::kOtherPaperSource);
  AddCopy(state, document, attrid::kOtherMediaType);
  return state;
}

GState* GJobController::MakePageState() {
  GObject* document = Subtree(attrid::kPrintingDocument);
  GObject* printing = Subtree(attrid::kPrinting);
  auto* state = new GState(attrid::kPageState);
  AddChildCopies(*state, Subtree(attrid::kPrintingPage));
  for (int32_t id : {attrid::kOrientation, attrid::kPaper, attrid::kResolution, attrid::kDuplex})
    AddCopy(state, printing, id);

  const uint32_t firstSheetPages = static_cast<uint32_t>(FirstSheetLimit(false));
  // With a limit of 1, page 1 takes the document's own source and page 2 the other one. The other
  // source is filed under the normal source key, so readers look in one place for both.
  if (pageCount_ > firstSheetPages && ValueIs(document, attrid::kDifferentFirstPage, 1) && firstSheetOverride_ == 0)
    AddCopy(state, document, attrid::kOtherPaperSource, attrid::kPaperSource);
  else
    AddCopy(state, document, attrid::kPaperSource);

  // CheckLetterhead below looks for the media record and type name that this call puts into the
  // state, so the order matters.
  ApplyPageMedia(*state, document);
  if (ValueIs(Subtree(attrid::kPhysicalSettings), attrid::kLetterhead, 1)) CheckLetterhead(*state, printing);
  return state;
}

// ---- paper checks ---------------------------------------------------------------------------------------

void GJobController::SetupPageGeometry(GState& state, GObject*) {
  GObject* resolution = state.FindById(attrid::kResolution);
  const int16_t x = ValueOr(resolution, attrid::kResolutionX, 600);
  const int16_t y = ValueOr(resolution, attrid::kResolutionY, 600);
  const int16_t orientation = ValueOr(&state, attrid::kOrientation, 0);
  const int16_t paperId = ValueOr(&state, attrid::kPaper, 1);

  int16_t paperCode = 0;
  // A paper without a printer code cannot be checked, and the state is left unchanged.
  if (MapFormToPaper(paperId, &paperCode) == 0) return;
  // A tray takes the paper unchanged.
  if (IsFormPrintable(orientation, x, y, 0, paperCode) != 0) return;

  const int16_t category = NormalizeMediaId(&state, paperId);
  // Categories 22 and 39 are scaled to paper 23, category 44 to 43, and the rest to paper 1.
  const int16_t target = category == 22 || category == 39 ? 23 : category == 44 ? 43 : 1;
  // Only the paper code is stored here; PageSetup turns it into a media record later, or switches
  // fit to size off again if there is none.
  jobutil::SetValue(&state, attrid::kFitTargetPaper, target);
  jobutil::SetValue(&state, attrid::kScaleToFit, 1);
  jobutil::SetValue(&state, attrid::kFitToSize, 1);
  // Scaling to the target paper replaces several pages per sheet, a custom scale and booklet, so
  // these are put back to their plain values.
  ResetPageOptions(state);
}

void GJobController::ResetPageOptions(GState& state, GObject* capabilities) {
  jobutil::SetValue(&state, attrid::kPagesPerSheet, 1);
  jobutil::SetValue(&state, attrid::kScale, 100);
  GCapabilities* scaling = FindKind<GCapabilities>(capabilities, attrid::kCapabilityPageScaling);
  // Printing TrueType as bitmaps survives only if the page scaling capability is present and
  // supports value 0.
  if (ValueOr(&state, attrid::kTrueTypeAsBitmaps, 0) != 0 && (scaling == nullptr || !scaling->IsSupported(0)))
    jobutil::SetValue(&state, attrid::kTrueTypeAsBitmaps, 0);
  if (ValueOr(&state, attrid::kBooklet, 0) != 0) jobutil::SetValue(&state, attrid::kBooklet, 0);
}

void GJobController::ResetPageOptions(GState& state) { ResetPageOptions(state, Capabilities()); }

int GJobController::MapSettingThroughTable(GObject& state) {
  int16_t key = 0;
  // The key serves twice: it must be listed as a value in the dither table, and it is also the id
  // of the entry whose children are used. A key of 300 needs both a 300 in the table and an entry
  // with id 300.
  if (!ReadValue(Subtree(attrid::kPhysicalSettings), attrid::kDitherTableKey, key)) return 0;
  GObject* table = state.FindById(attrid::kDitherTable);
  if (table == nullptr) return 0;
  bool listed = false;
  std::unique_ptr<GIterator> it = table->CreateIterator();
  while (!listed && it && it->Next()) {
    GObject* entry = it->Current();
    listed = entry != nullptr && entry->IsKindOf(GValueAttribute::kClassId) &&
             static_cast<GValueAttribute*>(entry)->GetValue() == key;
  }
  GObject* target = state.FindById(attrid::kDitherMatrices);
  GObject* source = state.FindById(key);
  // All checks come before the target is emptied, so a result of 0 means that nothing was changed.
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
  // Cleared first, so that each early return below leaves the page without an extra one.
  letterheadPage_ = 0;
  int16_t perSheet = 1;
  if (!ReadValue(printing, attrid::kPagesPerSheet, perSheet))
    ReadValue(Subtree(attrid::kPageLayout), attrid::kPagesPerSheet, perSheet);
  if (perSheet != 1) return;
  GMedia* media = FindKind<GMedia>(&pageState, attrid::kMedia);
  if (media == nullptr) return;
  const std::string& type = media->GetTypeName();
  // The names must match exactly, including case.
  if (type != "Letterhead" && type != "Preprinted") return;
  if (!ValueIs(&pageState, attrid::kDuplex, 0)) return;
  // A one-sided page on such paper is marked with duplex value 2, and the flag set next makes
  // EmitLetterheadExtraPage send one more page start and end.
  jobutil::SetValue(&pageState, attrid::kDuplex, 2);
  letterheadPage_ = 1;
}

int16_t GJobController::EmitLetterheadExtraPage() {
  if (letterheadPage_ == 0) return 0;
  // The count steps back before the extra page is started; at 0 it is left alone so that it cannot
  // fall below zero.
  if (pageCount_ > 0) --pageCount_;
  const int16_t started = SubmitCommand(MakePageStart());
  if (started != 0) return started;
  const int16_t ended = SubmitCommand(MakePageEnd());
  // The flag is cleared even if the page end fails, so the same extra page is not sent twice; the
  // caller gets the result of the page end.
  letterheadPage_ = 0;
  return ended;
}

void GJobController::CopyJobInformation(GJobController& destination, GJobController& source) {
  GObject* from = source.Subtree(attrid::kPrinting);
  GObject* to = destination.Subtree(attrid::kPrinting);
  // Checked before anything is taken out, so a missing tree on either side loses no entries.
  if (from == nullptr || to == nullptr) return;
  for (int32_t id : {attrid::kUserName, attrid::kJobAcct2, attrid::kJobAcct3, attrid::kComment1, attrid::kComment2,
                     attrid::kUsageIdentity, attrid::kJobAcct5}) {
    // The entries are moved, not copied: afterwards the source no longer has them. An id the
    // source lacks is skipped, and the destination keeps its own entry for it.
    GObject* moved = from->RemoveById(id);
    if (moved == nullptr) continue;
    // The destination keeps one entry per id.
    RemoveAllById(to, id);
    to->AddChild(moved);
  }
}
