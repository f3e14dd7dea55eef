/*
 * Turns the job's colour options into attributes on drawings or pages. OnDocumentStart takes the
 * job and has ReadColorOptions fill the codes, Process then stamps each drawing or page start in
 * place before the base handles it, and the document end, the first-half command and an abort
 * clear the codes again. The option version decides everything: version 1 works through
 * StampDrawing, versions 3 and 4 through StampPage, and each of the two does nothing under the
 * other's versions. An absent code travels along as -1 and is not left out.
 */
#include "filters/chromalis.h"

#include "core/coloropt.h"
#include "core/state.h"
#include "core/vstream.h"
#include "graphics/bundle.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"

namespace {

// The shapes take the class ids from the shape base to the last shape.
constexpr ClassId kLastShapeGraphic = classid::kShapeGraphic + 12;

// The colour capabilities of a printer model under which the options are read.
constexpr int kMonochromeModel = 0;
constexpr int kColorModel = 1;

// A 16-bit code as held: sign-extended.
int32_t Held(uint16_t code) { return static_cast<int16_t>(code); }
// A held code as the attributes take it.
uint8_t Byte(int32_t code) { return static_cast<uint8_t>(code); }

bool IsGraphicsKind(ClassId type) {
  return type == classid::kPathGraphic || type == classid::kGraphicComposite ||
         (type >= classid::kShapeGraphic && type <= kLastShapeGraphic) || type == classid::kLeadingCommand;
}

}  // namespace

GChromalisFilter::GChromalisFilter(std::string name, GState* defaultState, GObject* configuration,
                                   const int32_t& id, int32_t optionVersion)
    : GPeripheral(std::move(name), defaultState, configuration, id, attrid::kAddOnList, kDefaultAddOnKind,
                  kNoAddOns),
      optionVersion_(optionVersion) {}

// The 4 and the 2 are the class version and the option version that Store writes after the base
// part; the sum has to change with Store.
uint32_t GChromalisFilter::StoreSize() const { return GPeripheral::StoreSize() + 4 + 2; }

void GChromalisFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(kVersion);
  s.PutShort(static_cast<int16_t>(optionVersion_));
}

void GChromalisFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  // Set back before the version is checked, so that a stream of another class version leaves the
  // filter switched off and without a job.
  job_ = nullptr;
  read_ = 0;
  optionVersion_ = kOff;
  uint32_t version = 0;
  s.GetULong(version);
  if (version != kVersion) return;
  int16_t optionVersion = 0;
  s.GetShort(optionVersion);
  optionVersion_ = optionVersion;
}

bool GChromalisFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GChromalisFilter*>(other);
  return o != nullptr && o->TypeId() == TypeId() && o->optionVersion_ == optionVersion_ && GPeripheral::Equals(other);
}

int16_t GChromalisFilter::OnDocumentStart(GDocumentStart* command) {
  GPeripheral::OnDocumentStart(command);
  // Cleared first, because ReadColorOptions returns at once when the options count as read. The
  // job is set before that call for the same reason: without one nothing is read.
  read_ = 0;
  MJobOriginator* originator = command != nullptr ? command->GetOriginator() : nullptr;
  job_ = originator != nullptr ? originator->GetJobController() : nullptr;
  ReadColorOptions(command != nullptr ? command->GetState() : nullptr);
  // With version 0 the filter leaves the document after the base has seen its start.
  if (optionVersion_ == kOff) Deactivate();
  return 0;
}

int16_t GChromalisFilter::OnDocumentEnd(GDocumentEnd* command) {
  GPeripheral::OnDocumentEnd(command);
  return ResetColorOptions();
}

int16_t GChromalisFilter::OnManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return ResetColorOptions(); }

int16_t GChromalisFilter::OnJobAbort(GJobAbort* command) {
  GPeripheral::OnJobAbort(command);
  return ResetColorOptions();
}

int16_t GChromalisFilter::ResetColorOptions() {
  // The option version and the job stay; only what came from the job settings is forgotten.
  read_ = 0;
  for (KindCodes& k : codes_) k = KindCodes();
  edgeControl_ = kAbsent;
  rgbColor_ = kAbsent;
  return 0;
}

void GChromalisFilter::ReadColorOptions(GObject* settings) {
  if (job_ == nullptr || settings == nullptr || read_ != 0) return;
  // Marked as read before the model is checked, so an unsuited colour capability also counts as
  // read and later calls do not try again. The codes are then not filled in.
  read_ = 1;
  const int model = job_->GetColorCapability();
  if (model != kMonochromeModel && model != kColorModel) return;
  // Version 1 fills only halftone and colour map, the two codes StampDrawing uses. Edge control
  // and the enhanced codes stay untouched.
  if (optionVersion_ == kBasic) {
    codes_[kText].halftone = Held(GetTextHalftone(settings));
    codes_[kText].colorMap = Held(GetTextColorMap(settings));
    codes_[kGraphics].halftone = Held(GetGraphicsHalftone(settings));
    codes_[kGraphics].colorMap = Held(GetGraphicsColorMap(settings));
    codes_[kPhoto].halftone = Held(GetPhotoHalftone(settings));
    codes_[kPhoto].colorMap = Held(GetPhotoColorMap(settings));
    return;
  }
  if (optionVersion_ != kEnhanced && optionVersion_ != kEnhancedSRGB) return;
  // The enhanced getters take the version along, since versions 3 and 4 share these options. They
  // part below: version 3 has one RGB code for the whole page, version 4 an sRGB code for each
  // kind.
  const int v = optionVersion_;
  codes_[kText].enhancedHalftone = Held(GetTextHalftoneEnhanced(settings, v));
  codes_[kText].neutralGrays = Held(GetTextNeutralGrays(settings, v));
  codes_[kGraphics].enhancedHalftone = Held(GetGraphicsHalftoneEnhanced(settings, v));
  codes_[kGraphics].neutralGrays = Held(GetGraphicsNeutralGrays(settings, v));
  codes_[kPhoto].enhancedHalftone = Held(GetPhotoHalftoneEnhanced(settings, v));
  codes_[kPhoto].neutralGrays = Held(GetPhotoNeutralGrays(settings, v));
  edgeControl_ = Held(GetEdgeControl(settings, v));
  if (optionVersion_ == kEnhanced) {
    rgbColor_ = Held(GetRGBColor(settings));
  } else {
    codes_[kText].srgb = Held(GetTextSRGBColor(settings));
    codes_[kGraphics].srgb = Held(GetGraphicsSRGBColor(settings));
    codes_[kPhoto].srgb = Held(GetPhotoSRGBColor(settings));
  }
}

void GChromalisFilter::StampDrawing(GCommand* command, Kind kind) {
  if (optionVersion_ != kBasic) return;
  // A drawing without a state gets an empty bundle first, otherwise there would be nothing to hold
  // the attributes.
  if (command->GetState() == nullptr) command->SetState(new GGraphicBundle());
  GState* state = command->GetStateBag();
  if (state == nullptr) return;
  const KindCodes& k = codes_[kind];
  // A halftone or colour map that the drawing already carries wins over the job's option, and the
  // two are checked apart, so a drawing with its own halftone still gets the job's colour map.
  if (state->FindByClassId(classid::kHalftone) == nullptr) state->SetAttribute(new GHalftone(k.halftone, 0));
  if (state->FindByClassId(classid::kColorMap) == nullptr) state->SetAttribute(new GColorMap(k.colorMap, 0));
}

void GChromalisFilter::StampPage(GCommand* command) {
  GObject* options = nullptr;
  if (optionVersion_ == kEnhanced) {
    // The arguments run text, graphics, photo, with the neutral greys before the halftone in each;
    // edge control and the RGB code close the list. As all are bytes, a swapped pair would still
    // compile.
    options = new GChromalisEnhancedAttribute(
        attrid::kColorOptions, Byte(codes_[kText].neutralGrays), Byte(codes_[kText].enhancedHalftone),
        Byte(codes_[kGraphics].neutralGrays), Byte(codes_[kGraphics].enhancedHalftone),
        Byte(codes_[kPhoto].neutralGrays), Byte(codes_[kPhoto].enhancedHalftone), Byte(edgeControl_), Byte(rgbColor_));
  } else if (optionVersion_ == kEnhancedSRGB) {
    // Here the sRGB code follows the halftone of each kind, and edge control comes last with no
    // RGB code after it.
    options = new GChromalisEnhancedAttributeVer2(
        attrid::kColorOptions, Byte(codes_[kText].neutralGrays), Byte(codes_[kText].enhancedHalftone),
        Byte(codes_[kText].srgb), Byte(codes_[kGraphics].neutralGrays), Byte(codes_[kGraphics].enhancedHalftone),
        Byte(codes_[kGraphics].srgb), Byte(codes_[kPhoto].neutralGrays), Byte(codes_[kPhoto].enhancedHalftone),
        Byte(codes_[kPhoto].srgb), Byte(edgeControl_));
  }
  if (options == nullptr) return;
  // The new attribute goes to the state bag if there is one, else to the plain state as a child.
  // With neither it has no owner and is dropped here, or it would leak.
  if (GState* state = command->GetStateBag()) {
    state->SetAttribute(options);
  } else if (GObject* state = command->GetState()) {
    state->AddChild(options);
  } else {
    DropObject(options);
  }
}

GCountedPtr GChromalisFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  const ClassId type = c->TypeId();
  // Shapes, paths, composites and the leading command count as graphics, rasters as photo, both
  // text commands as text. Other commands pass unstamped.
  if (IsGraphicsKind(type)) {
    StampDrawing(c, kGraphics);
  } else if (type == classid::kRasterGraphic) {
    StampDrawing(c, kPhoto);
  } else if (type == classid::kTextGraphic || type == classid::kTextStringGraphic) {
    StampDrawing(c, kText);
  } else if (type == GPageStart::kClassId) {
    StampPage(c);
  }
  // Stamping comes first, so the base already handles the command with its colour options on it.
  return GPeripheral::Process(command);
}
