/*
 * Answers a 16-bit value code with a 16-bit number read from a settings tree, or from a job's
 * current command and settings. GetExtensionValue first fixes a Query, whose column decides where
 * each setting is looked up. Codes that need one attribute and one conversion are served from a
 * table; the rest, which need media geometry, several attributes or a fallback, are worked out in
 * its switch. A missing object and one of the wrong class both read as absent, which usually ends
 * in kNoData. The output is written only on paths that return kWritten.
 */
#include "runtime/extvalue.h"

#include <cstring>
#include <optional>
#include <string>

#include "core/attrib.h"
#include "core/valattr.h"
#include "graphics/jobcmd.h"
#include "runtime/drvext.h"
#include "runtime/media.h"

namespace {

// Where a value comes from for one of the four columns: the settings tree, the current command's state,
// the job settings, or nowhere.
enum class Src { None, Tree, State, Job };

// One request's sources. The pointers are borrowed and may be null, so the lookups check them on
// the way and give null instead of failing.
struct Query {
  GObject* tree = nullptr;
  const GExtensionJobState* job = nullptr;
  int column = -1;  // 0 tree, 1 document start, 2 page start, 3 page end, -1 any other command

  GObject* State() const {
    GCommand* c = job != nullptr ? job->command : nullptr;
    return c != nullptr ? c->GetStateBag() : nullptr;
  }
  // Gives null for Src::None as well as for an absent source, so callers need only one check for
  // both.
  GObject* Root(Src s) const {
    switch (s) {
      case Src::Tree:
        return tree;
      case Src::State:
        return State();
      case Src::Job:
        return job != nullptr ? job->jobSettings : nullptr;
      case Src::None:
        break;
    }
    return nullptr;
  }
  // The source of this query's column among the four given.
  Src Pick(Src t, Src d, Src ps, Src pe) const {
    switch (column) {
      case 0:
        return t;
      case 1:
        return d;
      case 2:
        return ps;
      case 3:
        return pe;
      // Column -1 ends up here, so a setting looked up through Pick is absent for any other
      // command.
      default:
        return Src::None;
    }
  }
  GObject* Find(Src s, int32_t setting) const {
    GObject* root = Root(s);
    return root != nullptr ? root->FindById(setting) : nullptr;
  }
  // The physical options: container 365 of the tree, else of the job settings.
  GObject* Physical() const {
    // The column plays no part here, so codes 260 to 264 answer alike for every command. That is
    // why their table rows name no source.
    GObject* root = tree != nullptr ? tree : (job != nullptr ? job->jobSettings : nullptr);
    return root != nullptr ? root->FindById(attrid::kPhysicalSettings) : nullptr;
  }
};

// A dynamic_cast of null gives null, so an absent object and one that is not a value attribute
// both come back empty.
std::optional<int16_t> ValueOf(GObject* o) {
  if (auto* v = dynamic_cast<GValueAttribute*>(o)) return v->GetValue();
  return std::nullopt;
}

std::optional<int16_t> ValueIn(GObject* container, int32_t setting) {
  return container != nullptr ? ValueOf(container->FindById(setting)) : std::nullopt;
}

// The pointer is borrowed from the attribute. Null means there is no string attribute, which keeps
// that case apart from an empty string.
const std::string* TextOf(GObject* o) {
  auto* s = dynamic_cast<GStringAttribute*>(o);
  return s != nullptr ? &s->GetString() : nullptr;
}

GMedia* MediaOf(GObject* o) { return dynamic_cast<GMedia*>(o); }

// Only 1 counts as set: 2 or -1 becomes 0.
int16_t Flag(int16_t v) { return v == 1 ? 1 : 0; }

// Quarter turns become 71 to 74; another angle, such as 45, passes through unchanged. It serves
// both a media's rotation and the orientation setting.
int16_t Orientation(int32_t angle) {
  switch (angle) {
    case 0:
      return 71;
    case 90:
      return 72;
    case 180:
      return 73;
    case 270:
      return 74;
    default:
      return static_cast<int16_t>(angle);
  }
}

// Bins 0 to 6 go through the list, where 4 breaks the sequence with 149. Bins 16 to 27 become 137
// to 148 (16 + 121 = 137), filling the gap between 136 and 149. Others, such as 7, are returned as
// they are.
int16_t OutputBin(int16_t v) {
  static const int16_t kFirst[] = {131, 132, 133, 134, 149, 135, 136};
  if (v >= 0 && v <= 6) return kFirst[v];
  if (v >= 16 && v <= 27) return static_cast<int16_t>(v + 121);
  return v;
}

// One page per sheet is answered as 0, not as a code of the 172 series. An unlisted count such as
// 8 stays 8.
int16_t PagesPerSheet(int16_t v) {
  switch (v) {
    case 1:
      return 0;
    case 2:
      return 172;
    case 4:
      return 173;
    case 6:
      return 174;
    case 9:
      return 175;
    case 16:
      return 176;
    default:
      return v;
  }
}

int16_t Resolution(GObject* composite) {
  const auto x = ValueIn(composite, attrid::kResolutionX);
  const auto y = ValueIn(composite, attrid::kResolutionY);
  const auto mode = ValueIn(composite, attrid::kResolutionMode);
  // All three parts must be present, even for 1200 by 1200, where the mode is not compared. The
  // caller turns -1 into kNoData.
  if (!x || !y || !mode) return -1;
  if (*x == 300 && *y == 300 && *mode == 1) return 201;
  if (*x == 600 && *y == 600 && *mode == 1) return 202;
  if (*x == 600 && *y == 600 && *mode == 2) return 204;
  if (*x == 1200 && *y == 1200) return 203;
  // An unlisted combination answers its horizontal value: 300 by 300 with mode 2 gives 300.
  return *x;
}

// A setting read as its value and converted, or no data.
template <typename Convert>
int16_t Answer(std::optional<int16_t> v, int16_t* out, Convert convert) {
  // Returns before the write, so the caller's variable keeps its value and convert never sees a
  // missing setting.
  if (!v) return extvalue::kNoData;
  *out = convert(*v);
  return extvalue::kWritten;
}

// Stands in table rows that need no conversion, because Answer calls the function without a null
// check.
int16_t AsIs(int16_t v) { return v; }
int16_t Duplex(int16_t v) { return v == 1 ? 152 : v == 2 ? 153 : v; }
int16_t Booklet(int16_t v) { return v == 1 ? 161 : v == 2 ? 162 : v; }
// Maps 0 to 3 onto 181 to 184; values outside that range are kept.
int16_t PageOrder(int16_t v) { return v >= 0 && v <= 3 ? static_cast<int16_t>(181 + v) : v; }
// Maps 0 to 7 onto 192 to 199, so option 3 becomes 195; values outside that range are kept.
int16_t Staple(int16_t v) { return v >= 0 && v <= 7 ? static_cast<int16_t>(192 + v) : v; }

// How a value code of the table finds its setting.
enum class Read {
  kSetting,    // the setting in the column's source
  kMediaText,  // a text setting in the column's source, answered as a media code
  kLayout,     // a value of the page layout in the column's source
  kPhysical,   // a value of the physical settings
};

// A value code answered by reading one setting: where the document-start, page-start and page-end
// columns read it (the tree's column reads the tree), and how its value is converted.
struct ValueCode {
  int16_t code;
  int32_t setting;
  Read read;
  Src document, pageStart, pageEnd;
  // May be null only in kMediaText rows, which convert through ExtensionMediaCode instead; the
  // other kinds of read call it.
  int16_t (*convert)(int16_t);
};

constexpr Src kState = Src::State, kJob = Src::Job, kNone = Src::None;

// A code listed here is answered before the switch in GetExtensionValue is reached, so a case for
// the same code there would not run. For example, code 110 at a page start reads the paper source
// from the command's state, and tray 2 is answered as 126; at a document start the same code reads
// the job settings.
constexpr ValueCode kValueCodes[] = {
    {81, attrid::kOtherMediaType, Read::kMediaText, kJob, kJob, kJob, nullptr},
    {82, attrid::kBackCoverMediaType, Read::kMediaText, kJob, kJob, kJob, nullptr},
    {110, attrid::kPaperSource, Read::kSetting, kJob, kState, kJob, ExtensionTrayCode},
    {111, attrid::kOtherPaperSource, Read::kSetting, kJob, kJob, kJob, ExtensionTrayCode},
    {112, attrid::kBackCoverSource, Read::kSetting, kJob, kJob, kJob, ExtensionTrayCode},
    {130, attrid::kOutputBin, Read::kSetting, kState, kJob, kJob, OutputBin},
    {150, attrid::kDuplex, Read::kSetting, kState, kState, kJob, Duplex},
    {160, attrid::kBooklet, Read::kSetting, kState, kJob, kJob, Booklet},
    {165, attrid::kBookletPaper, Read::kSetting, kJob, kJob, kJob, ExtensionPaperCode},
    {170, attrid::kPagesPerSheet, Read::kLayout, kState, kJob, kJob, PagesPerSheet},
    {180, attrid::kPageOrder, Read::kLayout, kState, kJob, kJob, PageOrder},
    {190, attrid::kStapling, Read::kSetting, kState, kJob, kJob, AsIs},
    {220, attrid::kFitToSize, Read::kSetting, kState, kJob, kJob, Flag},
    {224, attrid::kScaleToFit, Read::kSetting, kState, kJob, kJob, Flag},
    {230, attrid::kScale, Read::kSetting, kState, kJob, kJob, AsIs},
    {240, attrid::kCopies, Read::kSetting, kState, kJob, kJob, AsIs},
    {250, attrid::kFitTargetPaper, Read::kSetting, kJob, kJob, kJob, ExtensionPaperCode},
    {260, attrid::kHardDisk, Read::kPhysical, kNone, kNone, kNone, Flag},
    {261, attrid::kDuplexUnit, Read::kPhysical, kNone, kNone, kNone, Flag},
    {262, attrid::kMemorySize, Read::kPhysical, kNone, kNone, kNone, AsIs},
    {263, attrid::kDriverWorkSpace, Read::kPhysical, kNone, kNone, kNone, AsIs},
    {264, attrid::kPrinterCollates, Read::kPhysical, kNone, kNone, kNone, Flag},
    {265, attrid::kInkSaving, Read::kSetting, kState, kJob, kJob, AsIs},
};

// Null tells GetExtensionValue to go on to its switch. The first matching row wins, so codes must
// be unique.
const ValueCode* FindValueCode(int16_t code) {
  for (const ValueCode& v : kValueCodes) {
    if (v.code == code) return &v;
  }
  return nullptr;
}

// A value code of the table, read from the query's column.
int16_t AnswerValueCode(const ValueCode& v, const Query& q, int16_t* out) {
  const Src source = q.Pick(Src::Tree, v.document, v.pageStart, v.pageEnd);
  switch (v.read) {
    case Read::kSetting:
      return Answer(ValueOf(q.Find(source, v.setting)), out, v.convert);
    case Read::kMediaText: {
      const std::string* text = TextOf(q.Find(source, v.setting));
      // An absent text is no data, whereas a text that names no known media is still answered, as
      // 83.
      if (text == nullptr) return extvalue::kNoData;
      *out = ExtensionMediaCode(text->c_str());
      return extvalue::kWritten;
    }
    // Takes two lookups: the page layout container in the column's source, then the setting inside
    // it.
    case Read::kLayout:
      return Answer(ValueIn(q.Find(source, attrid::kPageLayout), v.setting), out, v.convert);
    case Read::kPhysical:
      return Answer(ValueIn(q.Physical(), v.setting), out, v.convert);
  }
  return extvalue::kNoData;
}

}  // namespace

// Unlike the tray and bin conversions, an unlisted id is not passed through but becomes 59: 8
// gives 40, while 10 gives 59.
int16_t ExtensionPaperCode(int16_t paperId) {
  static const struct {
    int16_t id;
    int16_t code;
  } kPapers[] = {{1, 31},  {6, 32},  {8, 40},  {13, 42}, {14, 43}, {15, 41}, {16, 44}, {17, 34}, {21, 35}, {22, 36},
                 {23, 33}, {27, 37}, {39, 38}, {40, 39}, {41, 47}, {42, 48}, {43, 50}, {44, 49}, {55, 46}};
  for (const auto& p : kPapers)
    if (p.id == paperId) return p.code;
  return 59;
}

// Names must match exactly, including case and spaces: "Plain" gives 89 but "plain" gives 83.
// Several spellings share a code, such as "Glossy" and "Gloss".
int16_t ExtensionMediaCode(const char* typeName) {
  static const struct {
    const char* name;
    int16_t code;
  } kMedia[] = {{"Plain", 89},       {"Preprinted", 90},  {"Letterhead", 88},  {"Transparency", 94},
                {"Prepunched", 91},  {"Labels", 87},      {"Bond", 84},        {"Recycled", 92},
                {"Color", 86},       {"Card Stock", 85},  {"Rough", 93},       {"Vellum", 95},
                {"Heavy", 96},       {"Glossy", 97},      {"Gloss", 97},       {"28lb Type1", 98},
                {"28 lb Type1", 98}, {"28lb Type2", 99},  {"28 lb Type2", 99}, {"Envelope", 100}};
  // Must come before the loop, since strcmp cannot take a null pointer.
  if (typeName == nullptr) return 83;
  for (const auto& m : kMedia)
    if (std::strcmp(m.name, typeName) == 0) return m.code;
  return 83;
}

int16_t ExtensionTrayCode(int16_t trayId) {
  switch (trayId) {
    case 1:
      return 116;
    case 2:
      return 126;
    case 3:
      return 117;
    case 4:
      return 127;
    case 5:
      return 128;
    case 6:
      return 115;
    case 13:
      return 118;
    case 18:
      return 114;
    case 19:
      return 113;
    case 20:
      return 119;
    default:
      // Trays 21 to 26 become 120 to 125 (21 + 99 = 120). Others, such as 7, keep their own
      // number.
      return trayId >= 21 && trayId <= 26 ? static_cast<int16_t>(trayId + 99) : trayId;
  }
}

int16_t GetExtensionValue(int16_t code, int16_t* out, GObject* settings, const GExtensionJobState* job) {
  // The job is required even when a settings tree is given.
  if (out == nullptr || job == nullptr) return extvalue::kNoData;
  Query q;
  q.tree = settings;
  q.job = job;
  // A given tree takes precedence, and the job's command is then not consulted for the column.
  if (settings != nullptr) {
    q.column = 0;
  } else if (job->command != nullptr) {
    switch (job->command->TypeId()) {
      case GDocumentStart::kClassId:
        q.column = 1;
        break;
      case GPageStart::kClassId:
        q.column = 2;
        break;
      case GPageEnd::kClassId:
        q.column = 3;
        break;
      default:
        break;
    }
  }
  constexpr Src T = Src::Tree, S = Src::State, J = Src::Job;

  // A plain setting from the column's source.
  auto plain = [&](int32_t setting, Src d, Src ps, Src pe) { return ValueOf(q.Find(q.Pick(T, d, ps, pe), setting)); };
  // The state's media at a document or page start.
  auto state_media = [&]() { return MediaOf(q.Find(S, attrid::kMedia)); };
  // At a document or page start, paper, geometry, rotation and media type come from the state's
  // media object; elsewhere they come from settings or the job's media.
  const bool at_start = q.column == 1 || q.column == 2;

  if (const ValueCode* v = FindValueCode(code)) return AnswerValueCode(*v, q, out);
  switch (code) {
    case 10: {
      const GObject* back_end = job->backEnd;
      if (back_end == nullptr) return extvalue::kNoData;
      if (back_end->TypeId() == classid::kOstrel)
        *out = 12;
      else if (back_end->TypeId() == classid::kPcl5e)
        *out = 11;
      else return extvalue::kNoData;
      return extvalue::kWritten;
    }
    case 30: {
      std::optional<int16_t> paper;
      if (at_start) {
        // The media's own id serves as the paper id here, so both branches end in the same
        // conversion.
        if (GMedia* m = state_media()) paper = m->GetId();
      } else {
        paper = plain(attrid::kPaper, J, J, J);
      }
      return Answer(paper, out, ExtensionPaperCode);
    }
    case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67: {
      // These codes describe a concrete media object, so a request on a settings tree gets its own
      // result instead of kNoData.
      if (q.column == 0) return extvalue::kNotForSettings;
      GMedia* m = at_start ? state_media() : q.column == 3 ? MediaOf(q.Find(J, attrid::kMedia)) : nullptr;
      if (m == nullptr) return extvalue::kNoData;
      const GShortSize size = m->GetSize();
      const GShortSize printable = m->GetPrintableSize();
      const GShortPoint origin = m->GetPrintableOrigin();
      // The order is fixed by code - 60: size, printable size, then the top, bottom, left and
      // right margins. With width 5100, printable width 4900 and origin.x 120, code 66 gives 120
      // and code 67 gives 5100 - 4900 - 120 = 80. The sums are done in int and narrowed only when
      // written.
      const int values[] = {size.width,
                            size.height,
                            printable.width,
                            printable.height,
                            origin.y,
                            size.height - printable.height - origin.y,
                            origin.x,
                            size.width - printable.width - origin.x};
      *out = static_cast<int16_t>(values[code - 60]);
      return extvalue::kWritten;
    }
    case 70: {
      if (at_start) {
        GMedia* m = state_media();
        if (m == nullptr) return extvalue::kNoData;
        *out = Orientation(m->GetRotation());
        return extvalue::kWritten;
      }
      return Answer(plain(attrid::kOrientation, J, J, J), out, [](int16_t v) { return Orientation(v); });
    }
    case 80: {
      if (at_start) {
        GMedia* m = state_media();
        if (m == nullptr) return extvalue::kNoData;
        *out = ExtensionMediaCode(m->GetTypeName().c_str());
        return extvalue::kWritten;
      }
      if (q.column < 0) return extvalue::kNoData;
      const std::string* text = TextOf(q.Find(q.Pick(T, J, J, J), attrid::kMediaType));
      if (text == nullptr) return extvalue::kNoData;
      *out = ExtensionMediaCode(text->c_str());
      return extvalue::kWritten;
    }
    case 191: {
      // Both attributes are read from this one root. The stapling setting only has to exist; its
      // value does not matter for this code.
      GObject* root = q.Root(q.Pick(T, S, J, J));
      if (root == nullptr || !ValueOf(root->FindById(attrid::kStapling))) return extvalue::kNoData;
      return Answer(ValueOf(root->FindById(attrid::kStapleOption)), out, Staple);
    }
    case 200: {
      // Unlike many table rows, a page start reads the command's state here, not the job settings.
      const int16_t r = Resolution(q.Find(q.Pick(T, S, S, J), attrid::kResolution));
      if (r < 0) return extvalue::kNoData;
      *out = r;
      return extvalue::kWritten;
    }
    case 210: {
      // The physical setting decides first: when it is absent or -1, the answer is 211 for any
      // column. Otherwise the edge-to-edge setting is read, and -1 there also becomes 211.
      const auto fixed = ValueIn(q.Physical(), attrid::kEdgeToEdgeFixed);
      if (!fixed || *fixed == -1) {
        *out = 211;
        return extvalue::kWritten;
      }
      return Answer(plain(attrid::kEdgeToEdge, S, J, J), out, [](int16_t v) -> int16_t { return v == -1 ? 211 : v; });
    }
    case 245: {
      // A tree answers from its collate setting, a job from whether its printer copies exceed 1.
      // An absent setting counts as 0, so this code does not return kNoData.
      if (q.column == 0) {
        const auto collate = ValueOf(q.Find(T, attrid::kCollate));
        *out = collate && *collate == 1 ? 1 : 0;
      } else {
        const auto copies = q.column > 0 ? ValueOf(q.Find(J, attrid::kPrinterCopies)) : std::nullopt;
        *out = copies && *copies > 1 ? 1 : 0;
      }
      return extvalue::kWritten;
    }
    default:
      // Tells a code that neither the table nor the switch knows from a known one that has no
      // data.
      return extvalue::kUnknownCode;
  }
}
