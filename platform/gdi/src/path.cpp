// Paths: building, enumeration, bounds, and the runs of their cosmetic lines through a clip.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "engine.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace wingdi {
namespace {

// Files paths under the address of their PATHOBJ, so the entry points can find the full path
// behind the pointer a caller holds. A path is a list of records, each a run of line or Bezier
// points, and the building calls append to it while keeping counts and flags current. Reading uses
// cursors stored in the path: one for its records, another for its clipped lines, which
// PATHOBJ_vEnumStartClipLines must compute before PATHOBJ_bEnumClipLines can deliver them. The
// entry points hold EngineLock throughout.
constexpr size_t kMaxPoints = size_t{1} << 24;

// The table owns the paths. Each is a separate heap object, so the address used as its key stays
// valid when the table grows.
std::unordered_map<const PATHOBJ*, std::unique_ptr<Path>>& Paths() {
  static auto* paths = new std::unordered_map<const PATHOBJ*, std::unique_ptr<Path>>();
  return *paths;
}

size_t PointCount(const Path& path) { return path.pointCount; }

// Counts the points added and keeps PO_ALL_INTEGERS, without walking the whole path each time.
void AddedPoints(Path& path, const POINTFIX* points, size_t count) {
  path.pointCount += count;
  for (size_t i = 0; i < count; ++i) {
    // Coordinates are fixed point with four fraction bits: 32 is 2.0 and passes, 40 is 2.5 and
    // fails. One fractional point clears `allIntegers` for good.
    path.allIntegers = path.allIntegers && (points[i].x & 15) == 0 && (points[i].y & 15) == 0;
  }
  path.po.fl = path.allIntegers && !path.records.empty() ? (path.po.fl | PO_ALL_INTEGERS)
                                                         : (path.po.fl & ~PO_ALL_INTEGERS);
}

// Flags of a record as the enumeration reports them: PD_ENDSUBPATH on the last record of a sub-path.
FLONG RecordFlags(const Path& path, size_t i) {
  FLONG flags = path.records[i].flags;
  // Worked out on reading and not stored, because a record is the last of its sub-path only until
  // another is appended.
  if (i + 1 == path.records.size() || (path.records[i + 1].flags & PD_BEGINSUBPATH) != 0) flags |= PD_ENDSUBPATH;
  return flags;
}

}  // namespace

// The pointer serves only as a key and is not dereferenced, so an unknown one simply gives null.
Path* FindPathLocked(const PATHOBJ* path) {
  const auto it = Paths().find(path);
  return it == Paths().end() ? nullptr : it->second.get();
}

Path* NewPathLocked() {
  auto path = std::make_unique<Path>();
  Path* raw = path.get();
  Paths()[&raw->po] = std::move(path);
  return raw;
}

bool MoveToLocked(Path& path, POINTFIX point) {
  // The limit is 2 to the 24th, 16777216 points for the whole path.
  if (PointCount(path) >= kMaxPoints) return false;
  // The only place a sub-path begins. LineToLocked refuses to add before a move, so the first
  // record of a path always carries PD_BEGINSUBPATH.
  path.records.push_back(PathRecord{PD_BEGINSUBPATH, {point}});
  path.figureOpen = true;
  AddedPoints(path, &point, 1);
  return true;
}

bool LineToLocked(Path& path, const POINTFIX* points, ULONG count, bool beziers) {
  // Bezier points come in threes, two controls and an end, so 4 points are refused. The checks
  // precede every change, so a refused call leaves the path as it was.
  if (!path.figureOpen || path.records.empty() || points == nullptr || count == 0 || (beziers && count % 3 != 0) ||
      PointCount(path) + count > kMaxPoints) {
    return false;
  }
  PathRecord& last = path.records.back();
  const bool lastBeziers = (last.flags & PD_BEZIERS) != 0;
  PathRecord* target = &last;
  if (beziers != lastBeziers) {
    if (beziers && last.points.size() == 1 && (last.flags & PD_BEGINSUBPATH) != 0) {
      last.flags |= PD_BEZIERS;  // a curve right after the move: one record
    } else {
      // Move, line, curve gives two records; the second starts from the last point of the first.
      // Appending can move the records in memory, so `target` is fetched anew and `last` must not
      // be used afterwards.
      path.records.push_back(PathRecord{beziers ? PD_BEZIERS : FLONG{0}, {}});
      target = &path.records.back();
    }
  }
  target->points.insert(target->points.end(), points, points + count);
  // Counts segments, not points: 6 Bezier points add 2, 6 line points add 6.
  path.po.cCurves += beziers ? count / 3 : count;
  if (beziers) path.po.fl |= PO_BEZIERS;
  AddedPoints(path, points, count);
  return true;
}

bool CloseFigureLocked(Path& path) {
  if (!path.figureOpen || path.records.empty()) return false;
  // Only a flag is set and no point is added, so whoever reads the path supplies the closing line.
  // More lines need a new move first.
  path.records.back().flags |= PD_CLOSEFIGURE;
  path.figureOpen = false;
  return true;
}

}  // namespace wingdi

using namespace wingdi;

PATHOBJ* EngCreatePath() {
  std::lock_guard lock(EngineLock());
  return &NewPathLocked()->po;
}

void EngDeletePath(PATHOBJ* path) {
  std::lock_guard lock(EngineLock());
  // Point arrays handed out by PATHOBJ_bEnum die with the path. An unknown pointer is ignored.
  Paths().erase(path);
}

BOOL PATHOBJ_bMoveTo(PATHOBJ* po, POINTFIX point) {
  std::lock_guard lock(EngineLock());
  Path* path = FindPathLocked(po);
  return path != nullptr && MoveToLocked(*path, point) ? TRUE : FALSE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* po, POINTFIX* points, ULONG count) {
  std::lock_guard lock(EngineLock());
  Path* path = FindPathLocked(po);
  return path != nullptr && LineToLocked(*path, points, count, false) ? TRUE : FALSE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* po, POINTFIX* points, ULONG count) {
  std::lock_guard lock(EngineLock());
  Path* path = FindPathLocked(po);
  return path != nullptr && LineToLocked(*path, points, count, true) ? TRUE : FALSE;
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* po) {
  std::lock_guard lock(EngineLock());
  Path* path = FindPathLocked(po);
  return path != nullptr && CloseFigureLocked(*path) ? TRUE : FALSE;
}

void PATHOBJ_vEnumStart(PATHOBJ* po) {
  std::lock_guard lock(EngineLock());
  if (Path* path = FindPathLocked(po)) path->next = 0;
}

BOOL PATHOBJ_bEnum(PATHOBJ* po, PATHDATA* data) {
  std::lock_guard lock(EngineLock());
  Path* path = FindPathLocked(po);
  if (data == nullptr) return FALSE;
  *data = PATHDATA{};
  if (path == nullptr || path->next >= path->records.size()) return FALSE;
  const size_t i = path->next++;
  data->flags = RecordFlags(*path, i);
  data->count = static_cast<ULONG>(path->records[i].points.size());
  // Points into the path's own storage, so it holds only until the path is extended or deleted.
  data->pptfx = path->records[i].points.data();
  // TRUE means more records follow, so the last one arrives together with FALSE: three records
  // answer TRUE, TRUE, FALSE. Callers must use the data before looking at the result.
  return path->next < path->records.size() ? TRUE : FALSE;
}

void PATHOBJ_vGetBounds(PATHOBJ* po, RECTFX* bounds) {
  std::lock_guard lock(EngineLock());
  if (bounds == nullptr) return;
  *bounds = RECTFX{};
  Path* path = FindPathLocked(po);
  if (path == nullptr) return;
  bool first = true;
  for (const auto& r : path->records) {
    for (const auto& p : r.points) {
      // Starting from the first point keeps the zeroed rectangle from pulling the bounds to the
      // origin. Bezier control points count too, so the box can be larger than the curve.
      if (first) {
        *bounds = RECTFX{p.x, p.y, p.x, p.y};
        first = false;
      }
      bounds->xLeft = std::min(bounds->xLeft, p.x);
      bounds->yTop = std::min(bounds->yTop, p.y);
      bounds->xRight = std::max(bounds->xRight, p.x);
      bounds->yBottom = std::max(bounds->yBottom, p.y);
    }
  }
}

void PATHOBJ_vEnumStartClipLines(PATHOBJ* po, CLIPOBJ* co, SURFOBJ*, LINEATTRS*) {
  std::lock_guard lock(EngineLock());
  Path* path = FindPathLocked(po);
  if (path == nullptr) return;
  path->clipLines.clear();
  path->clipLine = path->clipRun = 0;
  if ((path->po.fl & PO_BEZIERS) != 0) return;  // cosmetic lines only
  const Clip* clip = co == nullptr ? nullptr : FindClipLocked(co);
  // A null clip object means no clipping, but one that is not known yields no lines.
  if (co != nullptr && clip == nullptr) return;
  const ClipTest test(clip);

  auto addLine = [&](POINTFIX a, POINTFIX b) {
    ClipLineRuns line{a, b, {}};
    WalkLine(a, b, [&](LONG p, LONG x, LONG y) {
      if (!test.Contains(x, y)) return;
      // Neighbouring steps join into one run with an exclusive end: steps 3, 4, 5 and 9 give 3 to
      // 6 and 9 to 10. A line with no visible pixel is not stored.
      if (!line.runs.empty() && line.runs.back().iStop == p) {
        ++line.runs.back().iStop;
      } else {
        line.runs.push_back(RUN{p, p + 1});
      }
    }, test.Window());
    if (!line.runs.empty()) path->clipLines.push_back(std::move(line));
  };

  POINTFIX start{}, current{};
  for (size_t i = 0; i < path->records.size(); ++i) {
    const PathRecord& r = path->records[i];
    size_t from = 0;
    // A record without this flag continues from `current`, the last point of the record before it.
    if ((r.flags & PD_BEGINSUBPATH) != 0) {
      start = current = r.points.front();
      from = 1;
    }
    for (size_t k = from; k < r.points.size(); ++k) {
      addLine(current, r.points[k]);
      current = r.points[k];
    }
    // The closing line is added only when the figure does not already end at its start.
    if ((r.flags & PD_CLOSEFIGURE) != 0 && (current.x != start.x || current.y != start.y)) {
      addLine(current, start);
      current = start;
    }
  }
}

BOOL PATHOBJ_bEnumClipLines(PATHOBJ* po, ULONG size, CLIPLINE* line) {
  std::lock_guard lock(EngineLock());
  Path* path = FindPathLocked(po);
  // CLIPLINE includes one run, so the size check guarantees room for at least one and each call
  // makes progress.
  if (path == nullptr || line == nullptr || size < sizeof(CLIPLINE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  line->c = 0;
  if (path->clipLine >= path->clipLines.size()) return FALSE;
  const ClipLineRuns& current = path->clipLines[path->clipLine];
  // The runs start at byte 24 and take 8 bytes each, so a 48-byte buffer holds 3. A line with 5
  // runs then comes as 3 and 2, with the same end points both times.
  const size_t room = (size - offsetof(CLIPLINE, arun)) / sizeof(RUN);
  const size_t take = std::min(room, current.runs.size() - path->clipRun);
  line->ptfxA = current.a;
  line->ptfxB = current.b;
  line->lStyleState = 0;
  line->c = static_cast<ULONG>(take);
  std::memcpy(reinterpret_cast<BYTE*>(line) + offsetof(CLIPLINE, arun), current.runs.data() + path->clipRun,
              take * sizeof(RUN));
  path->clipRun += take;
  if (path->clipRun >= current.runs.size()) {
    ++path->clipLine;
    path->clipRun = 0;
  }
  // As with PATHOBJ_bEnum, the last batch comes with FALSE, so `c` tells whether there are runs to
  // draw.
  return path->clipLine < path->clipLines.size() ? TRUE : FALSE;
}

PATHOBJ* winplat::gdi::control::MakePath(const std::vector<SubPath>& subPaths) {
  std::lock_guard lock(EngineLock());
  Path* path = NewPathLocked();
  for (const SubPath& sub : subPaths) {
    if (sub.points.empty()) continue;
    MoveToLocked(*path, sub.points.front());
    if (sub.points.size() > 1) {
      // The first point was used by the move. A Bezier sub-path therefore needs one point plus a
      // multiple of three: 7 points make two curves.
      LineToLocked(*path, sub.points.data() + 1, static_cast<ULONG>(sub.points.size() - 1), sub.beziers);
    }
    if (sub.closed) CloseFigureLocked(*path);
  }
  // The path stays in the table until EngDeletePath is called with this pointer.
  return &path->po;
}
