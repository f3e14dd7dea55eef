#include "runtime/extvalue.h"

#include <cstring>
#include <optional>
#include <string>

#include "core/attrib.h"
#include "core/valattr.h"
#include "graphics/jobcmd.h"
#include "printer/media.h"
#include "runtime/drvext.h"

namespace {


// Settings the value codes read.
namespace id {
constexpr int32_t kMedia = 259;
constexpr int32_t kPaper = 260;
constexpr int32_t kOrientation = 265;
constexpr int32_t kMediaType = 261;
constexpr int32_t kResolution = 249;
constexpr int32_t kResolutionX = 323;
constexpr int32_t kResolutionY = 324;
constexpr int32_t kResolutionMode = 325;
constexpr int32_t kPrintingValues = 329;
constexpr int32_t kPhysicalOptions = 365;
}  // namespace id

// Where a value comes from for one of the four columns: the settings tree, the current command's state,
// the job settings, or nowhere.
enum class Src { None, Tree, State, Job };

struct Query {
  GObject* tree = nullptr;
  const GExtensionJobState* job = nullptr;
  int column = -1;  // 0 tree, 1 document start, 2 page start, 3 page end, -1 any other command

  GObject* State() const {
    GCommand* c = job != nullptr ? job->command : nullptr;
    return c != nullptr ? c->GetStateBag() : nullptr;
  }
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
    GObject* root = tree != nullptr ? tree : (job != nullptr ? job->jobSettings : nullptr);
    return root != nullptr ? root->FindById(id::kPhysicalOptions) : nullptr;
  }
};

std::optional<int16_t> ValueOf(GObject* o) {
  if (auto* v = dynamic_cast<GValueAttribute*>(o)) return v->GetValue();
  return std::nullopt;
}

std::optional<int16_t> ValueIn(GObject* container, int32_t setting) {
  return container != nullptr ? ValueOf(container->FindById(setting)) : std::nullopt;
}

const std::string* TextOf(GObject* o) {
  auto* s = dynamic_cast<GStringAttribute*>(o);
  return s != nullptr ? &s->GetString() : nullptr;
}

GMedia* MediaOf(GObject* o) { return dynamic_cast<GMedia*>(o); }

int16_t Flag(int16_t v) { return v == 1 ? 1 : 0; }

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

int16_t OutputBin(int16_t v) {
  static const int16_t kFirst[] = {131, 132, 133, 134, 149, 135, 136};
  if (v >= 0 && v <= 6) return kFirst[v];
  if (v >= 16 && v <= 27) return static_cast<int16_t>(v + 121);
  return v;
}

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
  const auto x = ValueIn(composite, id::kResolutionX);
  const auto y = ValueIn(composite, id::kResolutionY);
  const auto mode = ValueIn(composite, id::kResolutionMode);
  if (!x || !y || !mode) return -1;
  if (*x == 300 && *y == 300 && *mode == 1) return 201;
  if (*x == 600 && *y == 600 && *mode == 1) return 202;
  if (*x == 600 && *y == 600 && *mode == 2) return 204;
  if (*x == 1200 && *y == 1200) return 203;
  return *x;
}

// A setting read as its value and converted, or no data.
template <typename Convert>
int16_t Answer(std::optional<int16_t> v, int16_t* out, Convert convert) {
  if (!v) return extvalue::kNoData;
  *out = convert(*v);
  return extvalue::kWritten;
}

int16_t AsIs(int16_t v) { return v; }

}  // namespace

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

int16_t ExtensionMediaCode(const char* typeName) {
  static const struct {
    const char* name;
    int16_t code;
  } kMedia[] = {{"Plain", 89},       {"Preprinted", 90},  {"Letterhead", 88},  {"Transparency", 94},
                {"Prepunched", 91},  {"Labels", 87},      {"Bond", 84},        {"Recycled", 92},
                {"Color", 86},       {"Card Stock", 85},  {"Rough", 93},       {"Vellum", 95},
                {"Heavy", 96},       {"Glossy", 97},      {"Gloss", 97},       {"28lb Type1", 98},
                {"28 lb Type1", 98}, {"28lb Type2", 99},  {"28 lb Type2", 99}, {"Envelope", 100}};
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
      return trayId >= 21 && trayId <= 26 ? static_cast<int16_t>(trayId + 99) : trayId;
  }
}

int16_t GetExtensionValue(int16_t code, int16_t* out, GObject* settings, const GExtensionJobState* job) {
  if (out == nullptr || job == nullptr) return extvalue::kNoData;
  Query q;
  q.tree = settings;
  q.job = job;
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
  // A text setting converted to a media code.
  auto media_text = [&](int32_t setting) -> int16_t {
    const std::string* text = TextOf(q.Find(q.Pick(T, J, J, J), setting));
    if (text == nullptr) return extvalue::kNoData;
    *out = ExtensionMediaCode(text->c_str());
    return extvalue::kWritten;
  };
  // The state's media at a document or page start.
  auto state_media = [&]() { return MediaOf(q.Find(S, id::kMedia)); };
  const bool at_start = q.column == 1 || q.column == 2;

  switch (code) {
    case 10: {
      const GObject* back_end = job->backEnd;
      if (back_end == nullptr) return extvalue::kNoData;
      if (back_end->TypeId() == classid::kOstrel) *out = 12;
      else if (back_end->TypeId() == classid::kPcl5e) *out = 11;
      else return extvalue::kNoData;
      return extvalue::kWritten;
    }
    case 30: {
      std::optional<int16_t> paper;
      if (at_start) {
        if (GMedia* m = state_media()) paper = m->GetId();
      } else {
        paper = plain(id::kPaper, J, J, J);
      }
      return Answer(paper, out, ExtensionPaperCode);
    }
    case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67: {
      if (q.column == 0) return extvalue::kNotForSettings;
      GMedia* m = at_start ? state_media() : q.column == 3 ? MediaOf(q.Find(J, id::kMedia)) : nullptr;
      if (m == nullptr) return extvalue::kNoData;
      const GShortSize size = m->GetSize();
      const GShortSize printable = m->GetPrintableSize();
      const GShortPoint origin = m->GetPrintableOrigin();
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
      return Answer(plain(id::kOrientation, J, J, J), out, [](int16_t v) { return Orientation(v); });
    }
    case 80: {
      if (at_start) {
        GMedia* m = state_media();
        if (m == nullptr) return extvalue::kNoData;
        *out = ExtensionMediaCode(m->GetTypeName().c_str());
        return extvalue::kWritten;
      }
      if (q.column < 0) return extvalue::kNoData;
      const std::string* text = TextOf(q.Find(q.Pick(T, J, J, J), id::kMediaType));
      if (text == nullptr) return extvalue::kNoData;
      *out = ExtensionMediaCode(text->c_str());
      return extvalue::kWritten;
    }
    case 81:
      return media_text(262);
    case 82:
      return media_text(973);
    case 110:
      return Answer(plain(258, J, S, J), out, ExtensionTrayCode);
    case 111:
      return Answer(plain(263, J, J, J), out, ExtensionTrayCode);
    case 112:
      return Answer(plain(921, J, J, J), out, ExtensionTrayCode);
    case 130:
      return Answer(plain(248, S, J, J), out, OutputBin);
    case 150:
      return Answer(plain(253, S, S, J), out, [](int16_t v) -> int16_t { return v == 1 ? 152 : v == 2 ? 153 : v; });
    case 160:
      return Answer(plain(279, S, J, J), out, [](int16_t v) -> int16_t { return v == 1 ? 161 : v == 2 ? 162 : v; });
    case 165:
      return Answer(plain(280, J, J, J), out, ExtensionPaperCode);
    case 170:
    case 180: {
      GObject* container = q.Find(q.Pick(T, S, J, J), id::kPrintingValues);
      if (code == 170) return Answer(ValueIn(container, 266), out, PagesPerSheet);
      return Answer(ValueIn(container, 268), out,
                    [](int16_t v) -> int16_t { return v >= 0 && v <= 3 ? static_cast<int16_t>(181 + v) : v; });
    }
    case 190:
      return Answer(plain(278, S, J, J), out, AsIs);
    case 191: {
      GObject* root = q.Root(q.Pick(T, S, J, J));
      if (root == nullptr || !ValueOf(root->FindById(278))) return extvalue::kNoData;
      return Answer(ValueOf(root->FindById(289)), out,
                    [](int16_t v) -> int16_t { return v >= 0 && v <= 7 ? static_cast<int16_t>(192 + v) : v; });
    }
    case 200: {
      const int16_t r = Resolution(q.Find(q.Pick(T, S, S, J), id::kResolution));
      if (r < 0) return extvalue::kNoData;
      *out = r;
      return extvalue::kWritten;
    }
    case 210: {
      const auto fixed = ValueIn(q.Physical(), 444);
      if (!fixed || *fixed == -1) {
        *out = 211;
        return extvalue::kWritten;
      }
      return Answer(plain(442, S, J, J), out, [](int16_t v) -> int16_t { return v == -1 ? 211 : v; });
    }
    case 220:
      return Answer(plain(270, S, J, J), out, Flag);
    case 224:
      return Answer(plain(271, S, J, J), out, Flag);
    case 230:
      return Answer(plain(269, S, J, J), out, AsIs);
    case 240:
      return Answer(plain(291, S, J, J), out, AsIs);
    case 245: {
      if (q.column == 0) {
        const auto collate = ValueOf(q.Find(T, 292));
        *out = collate && *collate == 1 ? 1 : 0;
      } else {
        const auto copies = q.column > 0 ? ValueOf(q.Find(J, 247)) : std::nullopt;
        *out = copies && *copies > 1 ? 1 : 0;
      }
      return extvalue::kWritten;
    }
    case 250:
      return Answer(plain(272, J, J, J), out, ExtensionPaperCode);
    case 260:
      return Answer(ValueIn(q.Physical(), 239), out, Flag);
    case 261:
      return Answer(ValueIn(q.Physical(), 308), out, Flag);
    case 262:
      return Answer(ValueIn(q.Physical(), 925), out, AsIs);
    case 263:
      return Answer(ValueIn(q.Physical(), 307), out, AsIs);
    case 264:
      return Answer(ValueIn(q.Physical(), 310), out, Flag);
    case 265:
      return Answer(plain(252, S, J, J), out, AsIs);
    default:
      return extvalue::kUnknownCode;
  }
}
