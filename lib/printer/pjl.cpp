/*
 * Builds the PJL text around a print job and manages the output channel it goes to. Submit picks
 * out document start, document end and abort and plays them on the node; OnDocumentStart settles
 * the channel, has BuildHeader append the lines writer by writer to one string, and hands that
 * string to WriteText. The writers read a Sources bundle of settings whose pointers may be null,
 * and a setting that is absent usually means no line. OnConfigurationChanged merges the node's own
 * configuration and states with its children's, and that merged result is what the writers see.
 * job_name_ links the two ends of a job: the header sets it and the trailer repeats it, so a start
 * has to come before its end.
 */
#include "printer/pjl.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/hooks.h"
#include "core/modelrec.h"
#include "core/objstream.h"
#include "core/osversion.h"
#include "core/provider.h"
#include "core/strconv.h"
#include "core/unicode.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "graphics/outstrm.h"
#include "printer/pjlattr.h"
#include "runtime/drvctx.h"
#include "runtime/osfactry.h"

using namespace pjl;

namespace {

// The precision pads with zeros and never cuts: 7 gives "07", 123 stays "123". Sixteen bytes hold
// any 32-bit int with its sign and terminator.
std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%2.2d", value);
  return buffer;
}

// Pads like TwoDigits but to four places, so 987 gives "0987".
std::string FourDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%4.4d", value);
  return buffer;
}

// Replaces the first occurrence of the marker.
void ReplaceFirst(std::string& item, std::string_view marker, const std::string& value) {
  // The search runs once and the inserted value is not scanned again; an item without the marker
  // stays as it is.
  const size_t at = item.find(marker);
  if (at != std::string::npos) item.replace(at, marker.size(), value);
}

// Whether a byte may stand in a raw PJL line: a tab, a printable byte or a byte from 0x80 up; never a
// control character (ESC, and with it the UEL, included) and never DEL.
bool IsRawLineByte(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

}  // namespace

// Gives null both for a missing command and for an originator that is not a GDriverContext, so
// callers need just one null test.
GDriverContext* OriginatorContext(GDocumentStart* command) {
  if (command == nullptr) return nullptr;
  return dynamic_cast<GDriverContext*>(command->GetOriginator());
}

// Keeps two cases apart: nullopt means that no driver context issued the job, an empty string
// means that the context has an empty port name.
std::optional<std::string> OriginatorPort(GDocumentStart* command) {
  GDriverContext* context = OriginatorContext(command);
  if (context == nullptr) return std::nullopt;
  return WideToNarrow(context->GetPortName());
}

// ---- construction -----------------------------------------------------------------------------------------

GPJL::GPJL() : GPJL(0) {}

// The sub-states have to be in place before OnConfigurationChanged runs, because it assigns the
// node's own states into the merged ones. The qualified call spells out that a constructor reaches
// this class's version and not an override further down.
GPJL::GPJL(const int32_t& id) : GPeripheralComposite(id), media_(new GState()) {
  AddSubStates(GetOwnCurrentState());
  AddSubStates(GetOwnDefaultState());
  GPJL::OnConfigurationChanged(this);
}

GPJL::GPJL(std::string name, GState* default_state, GObject* configuration, const int32_t& id,
           int32_t addon_list_id, int32_t addon_kind, int32_t addon_mode)
    : GPeripheralComposite(std::move(name), default_state, configuration, id, addon_list_id, addon_kind, addon_mode),
      media_(new GState()) {
  AddSubStates(GetOwnCurrentState());
  AddSubStates(GetOwnDefaultState());
  GPJL::OnConfigurationChanged(this);
}

// The media state is copied deeply so that the two nodes do not write into the same one; a source
// without one gives the copy an empty state, which keeps media_ set.
GPJL::GPJL(const GPJL& other)
    : GPeripheralComposite(other),
      media_(other.media_ ? other.media_->DeepCopy() : new GState()),
      job_name_(other.job_name_) {}

GPJL::~GPJL() = default;

// Adds just the sub-states that are missing, so it can run again on a state that already holds
// some of them without replacing their settings.
void GPJL::AddSubStates(GState* state) {
  if (state == nullptr) return;
  for (const int32_t key : {attrid::kGraphicState, attrid::kPageState, attrid::kDocumentState}) {
    if (state->IndexOf(classid::kState, key) < 0) state->SetAttribute(new GState(key));
  }
}

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPJL::StoreSize() const {
  GSizeScope scope;
  // The terms follow the writes in Store one by one, the 4 being the version number. A field added
  // to Store has to be counted here too.
  return GPeripheralComposite::StoreSize() + 4 + media_.StoreSize() + NarrowStringSize(job_name_.size());
}

// The order of version, media state and job name is the stored format; Restore reads in the same
// order, so both must change together, along with kVersion.
void GPJL::Store(GValueOutStream& s) const {
  GPeripheralComposite::Store(s);
  s.PutULong(kVersion);
  media_.Store(s);
  s.PutNarrowString(job_name_);
}

// Reads into locals first and assigns at the end, so a bad version or a broken stream leaves
// media_ and job_name_ as they were. The base part has been restored by then.
void GPJL::Restore(GValueInStream& s) {
  GPeripheralComposite::Restore(s);
  if (!s.IsGood() || !RestoreVersion(s, kVersion)) return;
  GCountedPtr media = ReadObjectAs<GState>(s);
  std::string name;
  if (!s.IsGood() || !s.GetNarrowString(name)) return;
  // A stream without a media state still leaves an empty one here, since VisitMedia stores nothing
  // when there is none.
  media_ = media ? media : GCountedPtr(new GState());
  job_name_ = std::move(name);
}

bool GPJL::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GPJL*>(other);
  if (o == nullptr || !GPeripheralComposite::Equals(other) || job_name_ != o->job_name_) return false;
  // The pointer comparison settles two cases at once, a shared media state and none on either
  // side; past it, both must exist and be equal in content.
  return media_.Get() == o->media_.Get() || (media_ && o->media_ && media_->Equals(o->media_.Get()));
}

// The cast relies on the base Clone returning a GPJL. The media state is then replaced with a deep
// copy, so that media visited on one node does not turn up in the other.
GPeripheral* GPJL::Clone() const {
  auto* copy = static_cast<GPJL*>(GPeripheralComposite::Clone());
  copy->media_.Reset(media_ ? media_->DeepCopy() : new GState());
  return copy;
}

int16_t GPJL::Accept(MPeripheralHooks& visitor) { return visitor.VisitPJL(this); }

// ---- the chain ------------------------------------------------------------------------------------------

GCountedPtr GPJL::Submit(const GCountedPtr& command) {
  // Holds a reference for the whole call, and is also the result whenever the command is to travel
  // on unchanged: for a null or foreign object, an inactive node, or a command of another type.
  GCountedPtr hold(command);
  auto* c = hold.As<GCommand>();
  if (c == nullptr || !IsActive()) return hold;
  const ClassId type = c->TypeId();
  if (type != GDocumentStart::kClassId && type != GDocumentEnd::kClassId && type != GJobAbort::kClassId)
    return hold;
  // Only an explicit 0 switches the node off; a missing setting counts as on. With 0, abort and
  // document end are passed by as well as document start.
  if (const auto on = Value(GetSubState(attrid::kDocumentState), attrid::kPjlHeader); on && *on == 0) return hold;
  // A result of 0 lets the command go on down the chain. Any other code, such as kNoChannel,
  // replaces it with an error command that carries both the code and the command that failed.
  const int16_t code = c->PlayOn(*this);
  if (code == 0) return hold;
  return GCountedPtr(new GErrorCommand(static_cast<uint16_t>(code), c, 0));
}

void GPJL::OnConfigurationChanged(GPeripheral*) {
  // The merged configuration: the own one, then each configured child's.
  GCountedPtr& merged = ConfigurationSlot();
  // The slot is reused when it already holds a GConfiguration, and emptied next, so repeated calls
  // do not pile up the same children.
  if (!merged || merged->TypeId() != GConfiguration::kClassId) merged.Reset(new GConfiguration(attrid::kConfiguration));
  merged->RemoveAll();
  if (GObject* own = GetOwnConfiguration()) merged->AddChild(own);
  const MPersistentComposite& children = ConfiguredChildren();
  for (uint32_t i = 0; i < children.GetCount(); ++i) {
    if (GObject* c = static_cast<GPeripheral*>(children.ChildAt(i))->GetConfiguration()) merged->AddChild(c);
  }
  // The merged node states, which the children then share.
  auto* current = new GState(attrid::kNodeState);
  // Both states are built from scratch on each call: the node's own settings go in first, then
  // those of each child in list order. The counted pointers keep them alive until the slots take
  // them over.
  auto* def = new GState(attrid::kNodeState);
  GCountedPtr keep_current(current), keep_default(def);
  if (GState* own = GetOwnCurrentState(); own != nullptr && own != current) current->AssignFrom(own);
  if (GState* own = GetOwnDefaultState(); own != nullptr && own != def) def->AssignFrom(own);
  for (uint32_t i = 0; i < children.GetCount(); ++i) {
    auto* child = static_cast<GPeripheral*>(children.ChildAt(i));
    if (GState* d = child->GetDefaultState()) def->AssignFrom(d);
    if (GState* s = child->GetCurrentState()) current->AssignFrom(s);
  }
  CurrentSlot() = keep_current;
  DefaultSlot() = keep_default;
  ForgetSubStates();
  // A separate pass, because the first one still has to read each child's own states; by now the
  // merged states hold the settings of all children.
  for (uint32_t i = 0; i < children.GetCount(); ++i) {
    auto* child = static_cast<GPeripheral*>(children.ChildAt(i));
    child->SetDefaultState(def);
    child->SetCurrentState(current);
  }
  // Goes straight to GPeripheral, not to the direct base GPeripheralComposite, and names this node
  // as the source whatever the caller passed.
  GPeripheral::OnConfigurationChanged(this);
}

// Writes no trailer, and returns 0 whatever the base call gives, so Submit passes the abort on to
// the rest of the chain.
int16_t GPJL::OnJobAbort(GJobAbort* command) {
  LeaveDocument();
  GPeripheral::OnJobAbort(command);
  // The job's channel goes with the job: an own one is deleted, a borrowed one forgotten.
  DeleteOutputStream();
  return 0;
}

// Stores a copy, so later changes to the caller's media do not reach the state. BuildHeader
// empties the state at each document start, so it holds media of the current document.
int16_t GPJL::VisitMedia(GMedia* media) {
  if (auto* state = media_.As<GState>(); state != nullptr && media != nullptr) state->SetAttribute(CopyMedia(*media));
  return 0;
}

// A missing channel is reported as kNoChannel; otherwise the stream's own result goes back, and
// both callers stop on anything but 0.
int16_t GPJL::WriteText(const std::string& text) {
  GOutputStream* stream = GetOutputStream();
  if (stream == nullptr) return kNoChannel;
  uint32_t written = 0;
  return stream->Write(text, written);
}

// The order of the steps matters: the channel must exist before the add-ons are started, the
// add-ons write before the collected text goes out, and the node enters the document only once
// that write has succeeded.
int16_t GPJL::OnDocumentStart(GDocumentStart* command) {
  if (command == nullptr) return 0;
  // 0. The output channel.
  if (GOutputStream* given = command->GetOutputChannel()) {
    // False marks the channel as borrowed: OnDocumentEnd then does not close it, as that is left
    // to whoever supplied it.
    SetOutputStream(given, false);
  } else {
    MJobOriginator* originator = command->GetOriginator();
    GOutputStream* made = GetProviderRegistry().CreateChannel(
        originator != nullptr ? originator->GetJobController() : nullptr, command->GetPortName(), 0);
    // Deleted here because the node has not taken ownership yet; deleting a null pointer does
    // nothing.
    if (made == nullptr || made->IsUsable() == 0) {
      delete made;
      return kNoChannel;
    }
    // From here the node owns the channel, so a failed Open below returns without deleting it.
    // Putting it on the command as well lets the add-ons, which get the same command, write to the
    // same channel.
    SetOutputStream(made, true);
    command->SetOutputChannel(made);
    if (const int16_t r = made->Open(command->GetDocumentName()); r != 0) return r;
  }
  std::string text;
  BuildHeader(command, text);
  // 30. The add-ons write straight to the channel, ahead of the header.
  std::vector<GCountedPtr> children;
  // Takes counted copies of the children first, so a Submit that changes the child list can
  // neither disturb the loop nor free a child in use.
  const MPersistentComposite& list = ConfiguredChildren();
  for (uint32_t i = 0; i < list.GetCount(); ++i) children.emplace_back(list.ChildAt(i));
  GCountedPtr start(command);
  for (const GCountedPtr& c : children) static_cast<GPeripheral*>(c.Get())->Submit(start);
  GState* doc = GetSubState(attrid::kDocumentState);
  // 31. Extension and custom lines.
  if (GObject* extra = doc != nullptr ? doc->FindById(attrid::kPjlExtraLines) : nullptr) {
    std::unique_ptr<GIterator> it = extra->CreateIterator();
    while (it && it->Next()) {
      GObject* line = it->Current();
      // Entries come in two kinds of string object; an entry of any other type adds nothing.
      if (const auto* s = dynamic_cast<const GStringAttribute*>(line)) text += SafePjlLines(s->GetString());
      else if (const auto* sel = dynamic_cast<const GSelectionString*>(line)) text += SafePjlLines(sel->GetString());
    }
  }
  // 32. The language to enter.
  if (const auto language = Text(GetCurrentState(), attrid::kLanguageName); language && IsLineSafe(*language)) {
    text += kEnterLanguage;
    text += *language;
    text += kCrLf;
  }
  // 33.
  if (const int16_t r = WriteText(text); r != 0) return r;
  // Reached only when the header went out; after a failed write the node stays outside the
  // document.
  EnterDocument();
  return 0;
}

void GPJL::BuildHeader(GDocumentStart* command, std::string& text) {
  GState* doc = GetSubState(attrid::kDocumentState);
  GDriverContext* context = OriginatorContext(command);
  // Gathered once for all writers. Without a driver context the printer settings are null, and
  // each writer that uses them has to allow for that.
  const Sources in{doc, GetConfiguration(), context != nullptr ? context->GetPrinterSettings() : nullptr};

  // The order of these calls is the order of the lines in the header. The job name comes first
  // because it also writes the universal exit that brings the printer into PJL.
  WriteJobName(command, text);
  WriteComments(text, in);
  WriteUserName(text, in);
  WriteJobAccounting(text, in);
  WritePanelMessage(text, in);
  WriteCopies(text, in);
  WriteRawPjl(text, in);
  WriteResolutionEnhancement(text, in);
  WriteDuplex(text, in);
  WritePrintOnBack(text, in);
  WriteUsage(command, text, in);
  WritePrintQuality(text, in);
  WriteJobDateTime(text, in);
  WriteInkOptions(text, in);
  WriteGrayScale(text, in);
  WriteFinishing(text, in);
  WriteImageShift(text, in);
  WritePageProtect(text, in);
  WritePaper(text, in, context);
  WriteTray1Media(text, in);
  WriteDuplicateJob(text, in);
  // Built in a string of its own, so that anything appended by a call that returns false stays out
  // of the header.
  if (std::string retention; WriteJobRetention(retention, in, command)) text += retention;
  // The media of the document's pages start afresh.
  media_.Reset(new GState());
  WriteResolution(text, in);
  WriteEdgeToEdge(text, in);
  WriteDmInfo(text, in);
  WriteExtraDryTime(text, in);
  WriteMediaWidthSensor(text, in);
  WriteSmoothing(text, in);
  WriteContentOrientation(text, in);
}

// The universal exit and the JOB NAME line, with the document's name when it is printable.
void GPJL::WriteJobName(GDocumentStart* command, std::string& text) {
  // Kept in the member because OnDocumentEnd repeats it in the end-of-job line. One unprintable
  // byte or double quote empties the whole name; the line still goes out, with nothing between its
  // quotes.
  job_name_ = WideToNarrow(command->GetDocumentName());
  if (!IsPrintable(job_name_)) job_name_.clear();
  text += kUel;
  text += kPrefix;
  text += kJobName;
  text += job_name_;
  text += kQuote;
  text += kCrLf;
}

// No setting means no line, while a name that is not printable leaves the line in place with
// nothing after "Username: ". A double quote in it would otherwise end the comment's value early.
void GPJL::WriteUserName(std::string& text, const Sources& in) {
  const auto user = Text(in.document, attrid::kUserName);
  if (!user) return;
  text += kComment;
  text += "\"Username: ";
  if (IsPrintable(*user)) text += *user;
  text += kQuote;
  text += kCrLf;
}

// The message on the printer's panel, as an operator message when asked.
void GPJL::WritePanelMessage(std::string& text, const Sources& in) {
  // An empty or unprintable message still writes the line, with empty quotes; only a missing
  // setting leaves it out.
  const auto message = Text(in.document, attrid::kPanelMessage);
  if (!message) return;
  const bool operatorMessage = NonZero(Value(in.document, attrid::kOperatorMessage));
  text += kPrefix;
  text += operatorMessage ? "OPMSG DISPLAY = " : "RDYMSG DISPLAY = ";
  text += kQuote;
  if (IsPrintable(*message)) text += *message;
  text += kQuote;
  text += kCrLf;
}

// The copies the printer makes, except in a pass of manual duplex.
void GPJL::WriteCopies(std::string& text, const Sources& in) {
  // A count of 1 or less writes nothing, so the printer's own default stands; 3 gives "QTY=3".
  if (Is(Value(in.document, attrid::kManualDuplexPass), 1)) return;
  if (const auto copies = Value(in.document, attrid::kPrinterCopies); copies && *copies > 1) {
    SetLine(text, "QTY=" + std::to_string(*copies));
  }
}

// Raw PJL of the job, in its safe form.
void GPJL::WriteRawPjl(std::string& text, const Sources& in) {
  if (const auto raw = Text(in.document, attrid::kRawPjl); raw && !raw->empty()) text += SafePjlLines(*raw);
}

void GPJL::WriteResolutionEnhancement(std::string& text, const Sources& in) {
  // The test for 0 or more here and the one against 4 below keep the index inside kLevels; 2 gives
  // "RET=MEDIUM". The next setting writes the same variable, so when both are present its line
  // comes second.
  if (const auto ret = Value(in.document, attrid::kResolutionEnhancement); ret && *ret >= 0) {
    static constexpr const char* kLevels[] = {"OFF", "LIGHT", "MEDIUM", "DARK", "ON"};
    SetLine(text, std::string("RET=") + (*ret <= 4 ? kLevels[*ret] : ""));
  }
  if (const auto ret = Value(in.document, attrid::kEnhancementLevel); ret && *ret >= 0) {
    SetLine(text, std::string("RET=") + (*ret == 0 ? "OFF" : *ret == 4 ? "ON" : ""));
  }
}

// Manual duplex (once the printer settings have seen a header), then duplex through the duplex unit with
// its binding, or off without one.
void GPJL::WriteDuplex(std::string& text, const Sources& in) {
  // Stays 0 when the printer settings are missing or do not mention a duplex unit, and that leads
  // to "DUPLEX=OFF" below.
  int16_t unit = 0;
  if (in.printer != nullptr) {
    if (const auto u = Value(in.printer, attrid::kDuplexUnitInstalled)) unit = *u;
    if (Is(Value(in.printer, attrid::kManualDuplexLine), 1)) WriteManualDuplex(text, in, unit);
    // Must come after the test above: the first header with these printer settings finds the mark
    // unset and only sets it, and later headers then write the manual duplex lines.
    SetValue(in.printer, attrid::kManualDuplexLine, 1);
  }
  const auto duplex = Value(in.document, attrid::kDuplex);
  if (!duplex) return;
  const bool unitInstalled = unit != 0;
  // With a unit installed, 2 gives "DUPLEX=ON" and "BINDING=LONGEDGE"; without one, the same 2
  // gives "DUPLEX=OFF", as does 0 in either case.
  if (unitInstalled && *duplex != 0) {
    if (*duplex == 1 || *duplex == 2) {
      SetLine(text, "DUPLEX=ON");
      SetLine(text, *duplex == 1 ? "BINDING=SHORTEDGE" : "BINDING=LONGEDGE");
    }
  } else {
    SetLine(text, "DUPLEX=OFF");
  }
}

void GPJL::WritePrintOnBack(std::string& text, const Sources& in) {
  if (const auto back = Value(in.document, attrid::kPrintOnBack)) {
    SetLine(text, std::string("PRINTONBACKSIDE=") + (*back != 0 ? "ON" : "OFF"));
  }
}

void GPJL::WritePrintQuality(std::string& text, const Sources& in) {
  const auto quality = Value(in.document, attrid::kPrintQuality);
  if (!quality) return;
  text += kPrintQuality;
  // The scale has its middle at 0, so -1 gives "FASTNORMAL" and 1 gives "BEST". The start of the
  // line is already in the text, so the line end below is needed whichever case is taken.
  switch (*quality) {
    case -2: text += "DRAFT"; break;
    case -1: text += "FASTNORMAL"; break;
    case 0: text += "NORMAL"; break;
    case 1: text += "BEST"; break;
    default: break;
  }
  text += kCrLf;
}

// The date and time lines of the job's template, from the OS services' clock.
void GPJL::WriteJobDateTime(std::string& text, const Sources& in) {
  const auto templ = Text(in.document, attrid::kDateTemplate);
  if (!templ) return;
  GDateTime local, universal;
  int16_t bias = 0;
  GOSFactory* os = GetOSFactory();
  // A result of 0 from the clock means no time was read, and the date lines are left out. The
  // universal time is fetched only because the call returns both.
  if (os != nullptr && os->GetDateTime(local, universal, bias) != 0) WriteDateTime(text, *templ, local, bias);
}

// Cleaning, ink saving, turbo mode and the planes in use of grey printing.
void GPJL::WriteInkOptions(std::string& text, const Sources& in) {
  if (const auto cleaning = Value(in.document, attrid::kCleaning)) {
    SetLine(text, std::string("CLEANING=") + (*cleaning != 0 ? "ON" : "OFF"));
  }
  if (Is(Value(in.document, attrid::kInkSaving), 1)) SetLine(text, "PARSIMO=ON");
  if (const auto turbo = Value(in.document, attrid::kTurboMode)) {
    SetLine(text, *turbo == 0 ? "TURBOMODE=OFF" : *turbo == 1 ? "TURBOMODE=ON" : "");
  }
  // Both settings must be exactly 1; either one alone writes nothing.
  if (Is(Value(in.document, attrid::kPlanesInUse), 1) && Is(Value(in.document, attrid::kPrintColorAsGray), 1)) {
    SetLine(text, "PLANESINUSE=1");
  }
}

void GPJL::WritePageProtect(std::string& text, const Sources& in) {
  // Negative values write no line, 0 to 5 pick from the table, and anything higher falls back to
  // "AUTO": 3 gives "LETTER", 9 gives "AUTO".
  if (const auto protect = Value(in.document, attrid::kPageProtect); protect && *protect >= 0) {
    static constexpr const char* kModes[] = {"ON", "AUTO", "OFF", "LETTER", "LEGAL", "A4"};
    SetLine(text, std::string("PAGEPROTECT=") + (*protect <= 5 ? kModes[*protect] : "AUTO"));
  }
}

// The paper by its PJL name; a custom size goes as the context's default paper.
void GPJL::WritePaper(std::string& text, const Sources& in, GDriverContext* context) {
  const auto media = ReadMedia(in.document, attrid::kMedia);
  if (!media) return;
  int32_t id = media->id;
  // Swaps a custom id for the default paper because the table below is searched by id. Without a
  // context the custom id is looked up as it is, and an id with no name there writes no line.
  if (id >= mediaid::kFirstCustom && id <= kLastCustomMediaId && context != nullptr) id = context->GetDefaultPaperId();
  if (GObject* names = in.configuration != nullptr ? in.configuration->FindById(attrid::kPaperIds) : nullptr) {
    if (const auto name = MapNumber(names, id); name && IsLineSafe(*name)) SetLine(text, "PAPER=" + *name);
  }
}

// The media of tray 1, under each variable name the key names (in reverse order), or as TRAY1TEMP.
void GPJL::WriteTray1Media(std::string& text, const Sources& in) {
  const auto tray = Value(in.document, attrid::kTray1Media);
  if (!tray) return;
  GObject* values = in.configuration != nullptr ? in.configuration->FindById(attrid::kTray1MediaNames) : nullptr;
  const auto media = values != nullptr ? MapNumber(values, *tray) : std::nullopt;
  if (!media || !IsLineSafe(*media)) return;
  // The configuration cannot be null here: media has a value only if its table was found in that
  // configuration.
  GObject* variables = in.configuration->FindById(attrid::kTray1Variables);
  if (variables == nullptr) {
    SetLine(text, "TRAY1TEMP=" + *media);
    return;
  }
  const auto key = Value(in.document, attrid::kTray1VariableKey);
  const auto names = key ? MapNumber(variables, *key) : std::nullopt;
  if (names && IsLineSafe(*names)) {
    std::vector<std::string> list;
    size_t from = 0;
    // Cuts the names at the commas and leaves the piece after the last one to the line below the
    // loop, which also covers a name without commas. "A,B,C" writes the lines for C, then B, then
    // A.
    for (size_t comma; (comma = names->find(',', from)) != std::string::npos; from = comma + 1) {
      list.push_back(names->substr(from, comma - from));
    }
    list.push_back(names->substr(from));
    for (auto it = list.rbegin(); it != list.rend(); ++it) SetLine(text, *it + "=" + *media);
  } else if (key) {
    // Taken when a key is set but has no usable names; with no key at all nothing is written.
    SetLine(text, "TRAY1TEMP=" + *media);
  }
}

// The resolution, and the bits per pixel when the model lists a photo mode or the job's flags ask for
// them at its resolution.
void GPJL::WriteResolution(std::string& text, const Sources& in) {
  // These defaults stand when the document names no resolution, so the RESOLUTION line is in every
  // header.
  int32_t resolution = 600, bits = 1;
  if (GObject* res = in.document != nullptr ? in.document->FindById(attrid::kResolution) : nullptr) {
    if (const auto x = Value(res, attrid::kResolutionX)) resolution = *x;
    if (const auto b = Value(res, attrid::kResolutionMode)) bits = *b;
  }
  SetLine(text, "RESOLUTION=" + std::to_string(resolution));
  bool bitsDue = false;
  if (GObject* list = in.configuration != nullptr ? in.configuration->FindById(attrid::kResolutionList) : nullptr) {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (!bitsDue && it && it->Next()) bitsDue = Is(Value(it->Current(), attrid::kResolutionMode), 2);
  }
  // Looked at only if the list did not settle it and the job uses 1 bit. Bit 0 of the flags stands
  // for 300 and bit 1 for 600: flags 2 at 600 writes "BITSPERPIXEL=1", flags 1 at 600 writes
  // nothing.
  if (const auto flags = Value(in.document, attrid::kBitsPerPixelFlags); !bitsDue && flags && bits == 1) {
    bitsDue = ((*flags & 1) != 0 && resolution == 300) || ((*flags & 2) != 0 && resolution == 600);
  }
  if (bitsDue) SetLine(text, "BITSPERPIXEL=" + std::to_string(bits));
}

void GPJL::WriteEdgeToEdge(std::string& text, const Sources& in) {
  if (const auto edge = Value(in.document, attrid::kEdgeToEdge); edge && *edge >= 0) {
    SetLine(text, *edge != 0 ? "EDGETOEDGE=YES" : "EDGETOEDGE=NO");
  }
}

void GPJL::WriteDateTime(std::string& text, const std::string& item_template, const GDateTime& local,
                         int16_t bias) {
  // Each '@' starts an item that runs to the next '@' or the end. Text before the first '@' is
  // dropped, and a template without one writes no lines.
  std::vector<std::string> items;
  size_t at = item_template.find('@');
  while (at != std::string::npos) {
    const size_t next = item_template.find('@', at + 1);
    items.push_back(item_template.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  // Worked out as an int, so negating the lowest 16-bit value cannot overflow. A bias of 330 gives
  // "+05:30", and -480 gives "-08:00".
  const int magnitude = bias < 0 ? -bias : bias;
  std::string zone(1, bias > 0 ? '+' : '-');
  zone += TwoDigits(magnitude / 60);
  zone += ':';
  zone += TwoDigits(magnitude % 60);
  // Goes backwards through the template: "@DATE=#Y@TIME=#H" writes the TIME line before the DATE
  // line.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    std::string item = *it;
    // A template item that would break its line is left out.
    if (!IsLineSafe(item)) continue;
    // The values put in consist of digits, signs and a colon, so the check made before the
    // replacements still holds after them, and none of them can form a new marker. Only the first
    // use of each marker in an item is filled in.
    ReplaceFirst(item, "#D", TwoDigits(local.day));
    ReplaceFirst(item, "#MO", TwoDigits(local.month));
    ReplaceFirst(item, "#Y", FourDigits(local.year));
    ReplaceFirst(item, "#H", TwoDigits(local.hour));
    ReplaceFirst(item, "#MN", TwoDigits(local.minute));
    ReplaceFirst(item, "#S", TwoDigits(local.second));
    ReplaceFirst(item, "#G", zone);
    SetLine(text, item);
  }
}

int16_t GPJL::OnDocumentEnd(GDocumentEnd* command) {
  // The node leaves the document first; the children then get the end ahead of the trailer, so
  // whatever they write comes before the closing PJL.
  LeaveDocument();
  std::vector<GCountedPtr> children;
  const MPersistentComposite& list = ConfiguredChildren();
  for (uint32_t i = 0; i < list.GetCount(); ++i) children.emplace_back(list.ChildAt(i));
  GCountedPtr end(command);
  for (const GCountedPtr& c : children) static_cast<GPeripheral*>(c.Get())->Submit(end);

  // The universal exit ends the language entered by the header, so that the printer reads the
  // lines after it as PJL again.
  std::string text(kUel);
  GState* doc = GetSubState(attrid::kDocumentState);
  if (GObject* extra = doc != nullptr ? doc->FindById(attrid::kPjlExtraLines) : nullptr) {
    std::unique_ptr<GIterator> it = extra->CreateIterator();
    while (it && it->Next()) {
      GObject* line = it->Current();
      if (const auto* s = dynamic_cast<const GStringAttribute*>(line)) text += SafePjlLines(s->GetString());
      else if (const auto* sel = dynamic_cast<const GSelectionString*>(line)) text += SafePjlLines(sel->GetString());
    }
  }
  text += kPrefix;
  text += kEojName;
  text += job_name_;
  text += kQuote;
  text += kCrLf;
  const auto drop = Value(GetConfiguration(), attrid::kDropFinalUel);
  // The closing exit is the default; only a configuration value other than 0 leaves it out.
  if (!(drop && *drop != 0)) text += kUel;
  if (const int16_t r = WriteText(text); r != 0) return r;
  int16_t result = 0;
  // Only an own channel is closed. The result is kept in a local because the stream may no longer
  // exist after the deletion below.
  if (OwnsOutputStream() != 0 && GetOutputStream() != nullptr) result = GetOutputStream()->Close();
  // The job's channel goes with the job: an own one is deleted, a borrowed one forgotten.
  DeleteOutputStream();
  return result;
}

// ---- text helpers -----------------------------------------------------------------------------------------

bool GPJL::IsPrintable(std::string_view text) {
  for (const char ch : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the test
    // against 0x20 would reject accented letters.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || (c < 0x20 && c != '\t')) return false;
  }
  return true;
}

std::string GPJL::SafePjlLines(std::string_view raw) {
  std::string out;
  size_t from = 0;
  // The equal case covers text that ends in a line break: it gives one last empty line, which
  // fails the prefix test, and the loop stops.
  while (from <= raw.size()) {
    // CR and LF each end a line, so a CR LF pair leaves an empty line between them, which is
    // dropped like any line without the prefix. "@PJL SET A=1\r\nfoo" keeps just its first line.
    size_t end = raw.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = raw.size();
    const std::string_view line = raw.substr(from, end - from);
    bool keep = line.starts_with(kPrefix);
    for (size_t i = 0; keep && i < line.size(); ++i) keep = IsRawLineByte(static_cast<unsigned char>(line[i]));
    if (keep) {
      out += line;
      out += kCrLf;
    }
    if (end == raw.size()) break;
    from = end + 1;
  }
  return out;
}

std::string GPJL::EncodeUtf8(std::string_view text, int code_page_type) {
  GCodePageService* service = GetCodePageService();
  if (service == nullptr || text.empty()) return {};
  // One unit longer than the count passed to the converter, and filled with zeros.
  std::u16string wide(text.size() + 1, u'\0');
  const int count = static_cast<int>(text.size());
  const int made = code_page_type < 0 ? service->AnsiToWide(text.data(), wide.data(), count)
                                      : service->MultiByteToWide(text.data(), wide.data(), code_page_type, count);
  if (made <= 0) return {};
  // Cuts the buffer to the units really made, and never beyond the input's length even if the
  // service reports more. The limit of kUtf8Units is applied after this, before encoding, so it
  // counts UTF-16 units and not output bytes.
  wide.resize(std::min<size_t>(static_cast<size_t>(made), text.size()));
  if (wide.size() > kUtf8Units) wide.resize(kUtf8Units);
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t cp = wide[i];
    // A high surrogate followed by a low one becomes a single code point, and the extra step of i
    // skips the second half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    // The size of the code point decides the length, from one to four bytes, with six bits in each
    // byte after the first: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}
