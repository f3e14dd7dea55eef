/*
 * Holds filled rectangles in pending_, cuts them against one another as they arrive, and hands
 * them on when something else has to be drawn. Process tests a rectangle with IsEligible and
 * MakePending, and Add then chooses between merging it through MergeIn, starting a new run and
 * letting everything go. Emit is the way out: it rebuilds rectangle commands from the held
 * records, puts the triggering command after them and empties the list. That order matters,
 * because later drawing may depend on what lies below it.
 */
#include "filters/reduce.h"

#include <algorithm>
#include <vector>

#include "core/vstream.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/cmdlist.h"
#include "graphics/color.h"
#include "graphics/fillmode.h"
#include "graphics/jobcmd.h"
#include "graphics/joint.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/shape.h"

namespace {

// How a new piece and a held rectangle that it overlaps combine.
enum Combination : int {
  kCannotCombine = 0,
  kCancel = 3,        // two XORs of one colour: the overlap goes
  kPaintXorColor = 5, // an XOR over black paint: the overlap is paint of the XOR colour
  kCovers = 0x11,     // a paint covers whatever is below
};

// The low byte of a raster code that paints the brush.
constexpr uint16_t kPaintCode = 0xF0;

// A null state, an absent attribute and an attribute of another class all give null, so callers
// need one test only.
template <typename T>
T* Find(GObject* state, int32_t key) {
  return state != nullptr ? dynamic_cast<T*>(state->FindById(key)) : nullptr;
}

// The colour of a brush held by a rectangle, when its paint is one solid colour.
bool SolidColor(const GCountedPtr& brush, GRGBColor& color) {
  auto* b = brush.As<GBrush>();
  GPaint* paint = b != nullptr ? b->GetPaint() : nullptr;
  // The class test must come before the static_cast below. The output colour is left untouched
  // whenever the answer is false.
  if (paint == nullptr || paint->TypeId() != classid::kColorPaint) return false;
  GColor* c = static_cast<GColorPaint*>(paint)->GetColor();
  if (c == nullptr) return false;
  color = c->AsRGBColor();
  return true;
}

// Clip coordinates count only when both rectangles carry a rectangle clip; for no clip or the page
// clip the two flags settle it.
bool SameClip(const GReducingFilter::Pending& a, const GReducingFilter::Pending& b) {
  if (a.hasClip != b.hasClip || a.clipToPage != b.clipToPage) return false;
  if (a.hasClip == 0 || a.clipToPage != 0) return true;
  return a.clipLeft == b.clipLeft && a.clipTop == b.clipTop && a.clipRight == b.clipRight &&
         a.clipBottom == b.clipBottom && a.clipExterior == b.clipExterior && a.clipWinding == b.clipWinding;
}

bool SameRgb(const GRGBColor& a, const GRGBColor& b) {
  return a.GetRed() == b.GetRed() && a.GetGreen() == b.GetGreen() && a.GetBlue() == b.GetBlue();
}

// Both brushes must be solid, even where a paint would cover the other rectangle, so a held brush
// of another paint makes any overlap unresolvable. The order of the arguments matters: the piece
// is the later drawing and the held rectangle lies below it.
int CombinationOf(const GReducingFilter::Pending& piece, const GReducingFilter::Pending& held) {
  GRGBColor pieceColor, heldColor;
  if (!SolidColor(piece.brush, pieceColor) || !SolidColor(held.brush, heldColor)) return kCannotCombine;
  if (piece.rasterClass == GReducingFilter::kPaintClass) return kCovers;
  if (piece.rasterClass != GReducingFilter::kXorClass) return kCannotCombine;
  if (held.rasterClass == GReducingFilter::kXorClass && SameRgb(pieceColor, heldColor)) return kCancel;
  // XOR with black leaves the other operand unchanged (0 ^ c = c), so the overlap can be painted
  // directly in the XOR colour.
  if (held.rasterClass == GReducingFilter::kPaintClass && SameRgb(heldColor, GRGBColor(0, 0, 0, 255)))
    return kPaintXorColor;
  return kCannotCombine;
}

struct Box {
  int32_t left, top, right, bottom;
};

Box BoxOf(const GReducingFilter::Pending& p) { return {p.left, p.top, p.right, p.bottom}; }

// Copies everything but the edges, so a cut piece keeps the clip, brush and raster operation of
// its rectangle.
GReducingFilter::Pending WithBox(const GReducingFilter::Pending& p, const Box& b) {
  GReducingFilter::Pending piece = p;
  piece.left = b.left;
  piece.top = b.top;
  piece.right = b.right;
  piece.bottom = b.bottom;
  return piece;
}

// The parts of `a` outside `inner` (which lies inside it): left strip, right strip, then the top and
// bottom strips between them.
std::vector<Box> SplitAround(const Box& a, const Box& inner) {
  // The top strip takes the full width and the side strips start at inner.top, so no dot is in two
  // pieces. For a = (0,0,10,10) and inner = (2,3,6,7) the pieces are (0,3,2,10), (6,3,10,10),
  // (0,0,10,3) and (2,7,6,10). When inner equals a, the result is empty.
  std::vector<Box> pieces;
  if (a.left < inner.left) pieces.push_back({a.left, inner.top, inner.left, a.bottom});
  if (inner.right < a.right) pieces.push_back({inner.right, inner.top, a.right, a.bottom});
  if (a.top < inner.top) pieces.push_back({a.left, a.top, a.right, inner.top});
  if (inner.bottom < a.bottom) pieces.push_back({inner.left, inner.bottom, inner.right, a.bottom});
  return pieces;
}

}  // namespace

uint32_t GReducingFilter::StoreSize() const { return GPeripheral::StoreSize() + 4; }

void GReducingFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
}

void GReducingFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  s.GetULong(version);
  pending_.clear();
}

// Rectangles being held do not count in the comparison.
bool GReducingFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

void GReducingFilter::Reset() {
  GPeripheral::Reset();
  pending_.clear();
}

// Packs bits 4-5 and 0-1 of the code into four bits and adds 1. 0xF0 gives 12 + 1 = 13
// (kPaintClass), and 0x5A gives (4 | 2) + 1 = 7 (kXorClass).
int16_t GReducingFilter::RasterClassOf(uint16_t code) {
  return static_cast<int16_t>((((code & 0x30) >> 2) | (code & 3)) + 1);
}

// Edges are exclusive, and the - 1 lets neighbours share one row or column of dots without being
// cut. With a spanning 0 to 10, b starting at 9 does not overlap it, but b starting at 8 does.
bool GReducingFilter::Overlap(const Pending& a, const Pending& b) {
  return a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
}

bool GReducingFilter::IsEligible(GRectangleGraphic* rectangle) {
  GObject* state = rectangle->GetState();
  if (state == nullptr) return false;
  auto* pen = Find<GPen>(state, attrid::kPenKey);
  if (pen == nullptr || pen->TypeId() != classid::kNoPen) return false;
  auto* brush = Find<GBrush>(state, attrid::kBrushKey);
  GPaint* paint = brush != nullptr ? brush->GetPaint() : nullptr;
  if (paint == nullptr || paint->IsKindOf(classid::kRasterPaint)) return false;
  auto* clip = Find<GClip>(state, attrid::kClipKey);
  if (clip == nullptr || clip->TypeId() == classid::kClipToPage) return true;
  // A clip that keeps the outside of its rectangle cannot be applied by cutting.
  return clip->TypeId() == classid::kClipToSingleRectangle && clip->GetExterior() != GClip::kOutside;
}

bool GReducingFilter::MakePending(GRectangleGraphic* rectangle, Pending& out) {
  GObject* state = rectangle->GetState();
  auto* rop = Find<GRasterOperation>(state, attrid::kRasterOperationKey);
  auto* brush = Find<GBrush>(state, attrid::kBrushKey);
  if (rop == nullptr || brush == nullptr) return false;
  Pending p;
  p.rasterCode = rop->GetCode();
  p.rasterKind = rop->GetKind();
  p.rasterClass = RasterClassOf(p.rasterCode);
  const GShortRect& box = rectangle->GetBoundingBox();
  // The box may come with its corners swapped; the cutting code relies on left <= right and top <=
  // bottom.
  p.left = std::min(box.left, box.right);
  p.right = std::max(box.left, box.right);
  p.top = std::min(box.top, box.bottom);
  p.bottom = std::max(box.top, box.bottom);
  if (auto* single = Find<GClipToSingleRectangle>(state, attrid::kClipKey)) {
    const GShortRect& r = single->GetRectangle();
    p.clipToPage = 0;
    p.clipLeft = r.left;
    p.clipTop = r.top;
    p.clipRight = r.right;
    p.clipBottom = r.bottom;
    p.clipExterior = single->GetExterior();
    p.clipWinding = single->GetWinding();
    // Cut to the clip; a rectangle wholly outside it (nothing of it shows) goes on as it is.
    const int32_t left = std::max(p.left, p.clipLeft), top = std::max(p.top, p.clipTop);
    const int32_t right = std::min(p.right, p.clipRight), bottom = std::min(p.bottom, p.clipBottom);
    if (left >= right || top >= bottom) return false;
    p.left = left;
    p.top = top;
    p.right = right;
    p.bottom = bottom;
  } else {
    p.clipToPage = 1;
    p.hasClip = Find<GClip>(state, attrid::kClipKey) != nullptr ? 1 : 0;
  }
  p.brush = GCountedPtr(brush);
  p.pen = GCountedPtr(Find<GPen>(state, attrid::kPenKey));
  p.fillMode = GCountedPtr(Find<GFillMode>(state, attrid::kFillModeKey));
  p.joint = GCountedPtr(Find<GJoint>(state, attrid::kJointKey));
  // Written only on success, so a false answer leaves the caller's record as it was.
  out = std::move(p);
  return true;
}

GReducingFilter::Added GReducingFilter::Add(const Pending& rectangle) {
  // The limit is tested only when a rectangle arrives; the pieces cut in MergeIn can take the list
  // beyond it.
  if (pending_.size() >= kMaxPending) return Added::kRefused;
  if (pending_.empty()) {
    pending_.push_back(rectangle);
    return Added::kHeld;
  }
  // Comparing with the first entry is enough, since all held pieces share one clip.
  if (!SameClip(pending_.front(), rectangle)) return Added::kNewRun;
  return MergeIn(rectangle) ? Added::kHeld : Added::kFlush;
}

// Walks the held list once, with the parts of the new rectangle still to be placed in work. Pieces
// are appended to pending_ during the walk, which needs a container whose iterators survive
// push_back, as those of std::list do. Appended pieces are visited later in the same walk, so
// remaining parts of the new rectangle are checked against them too.
bool GReducingFilter::MergeIn(Pending rectangle) {
  std::vector<Pending> work;
  work.push_back(std::move(rectangle));
  bool failed = false;
  for (auto held = pending_.begin(); held != pending_.end() && !failed;) {
    bool heldGone = false;
    std::vector<Pending> next;
    for (Pending& piece : work) {
      // Once the held rectangle is gone or a combination has failed, the other parts pass through
      // unchanged so that none is lost.
      if (failed || heldGone || !Overlap(piece, *held)) {
        next.push_back(std::move(piece));
        continue;
      }
      const int combination = CombinationOf(piece, *held);
      if (combination == kCannotCombine) {
        failed = true;
        next.push_back(std::move(piece));
        continue;
      }
      const Box e = BoxOf(*held), p = BoxOf(piece);
      const Box inner{std::max(e.left, p.left), std::max(e.top, p.top), std::min(e.right, p.right),
                      std::min(e.bottom, p.bottom)};
      if (combination == kCovers) {
        // A covering paint stays whole; only the held rectangle loses the overlap.
        next.push_back(piece);
      } else {
        if (combination == kPaintXorColor) {
          // The low byte becomes the paint code and the high byte stays, so 0x005A turns into
          // 0x00F0. The class must change with it, as later overlaps are judged by the class.
          Pending painted = WithBox(piece, inner);
          painted.rasterClass = kPaintClass;
          painted.rasterCode = static_cast<uint16_t>((piece.rasterCode & 0xFF00) | kPaintCode);
          pending_.push_back(std::move(painted));
        }
        // The overlap leaves the new piece as well. For two equal XOR rectangles nothing remains
        // of either, which is what inverting twice amounts to.
        for (const Box& outside : SplitAround(p, inner)) next.push_back(WithBox(piece, outside));
      }
      const std::vector<Box> heldPieces = SplitAround(e, inner);
      if (heldPieces.empty()) {
        heldGone = true;
      } else {
        // The first remainder reuses the held entry, so the iterator stays valid and further parts
        // in work are tested against the reduced box.
        for (size_t i = 1; i < heldPieces.size(); ++i) pending_.push_back(WithBox(*held, heldPieces[i]));
        const Box first = heldPieces[0];
        held->left = first.left;
        held->top = first.top;
        held->right = first.right;
        held->bottom = first.bottom;
      }
    }
    work = std::move(next);
    held = heldGone ? pending_.erase(held) : std::next(held);
  }
  // Appended last, so that after a failure the new parts are still drawn over the held ones they
  // overlap.
  for (Pending& piece : work) pending_.push_back(std::move(piece));
  return !failed;
}

GCountedPtr GReducingFilter::Emit(GCommand* then) {
  GCountedPtr keep(then);
  // With nothing held the command itself comes back, without a composite around it; for a null
  // argument that is an empty pointer.
  if (pending_.empty()) return keep;
  GCountedPtr list(new GCommandComposite(0));
  for (const Pending& p : pending_) {
    auto* bundle = new GGraphicBundle();
    if (p.hasClip == 0) {
      // Drawn under the clip in force, as the rectangle was.
    } else if (p.clipToPage != 0) {
      bundle->SetClip(new GClipToPage(attrid::kClipKey));
    } else {
      bundle->SetClip(new GClipToSingleRectangle(
          GShortRect{static_cast<int16_t>(p.clipLeft), static_cast<int16_t>(p.clipTop),
                     static_cast<int16_t>(p.clipRight), static_cast<int16_t>(p.clipBottom)},
          p.clipExterior, p.clipWinding, attrid::kClipKey));
    }
    if (p.brush) bundle->SetBrush(p.brush.As<GBrush>());
    if (p.pen) bundle->SetPen(p.pen.As<GPen>());
    if (p.fillMode) bundle->SetFillMode(p.fillMode.As<GFillMode>());
    if (p.joint) bundle->SetJoint(p.joint.As<GJoint>());
    // Built from the record rather than taken from the original rectangle, because an XOR over
    // black has become a paint.
    bundle->SetRasterOperation(new GRasterOperation(p.rasterCode, p.rasterKind, 0));
    // Cutting only chooses among existing edges, which all came from short rectangles, so the
    // narrowing loses nothing.
    const GShortRect box{static_cast<int16_t>(p.left), static_cast<int16_t>(p.top), static_cast<int16_t>(p.right),
                         static_cast<int16_t>(p.bottom)};
    list->AddChild(new GRectangleGraphic(box, bundle, 0));
  }
  pending_.clear();
  if (then != nullptr) list->AddChild(then);
  return list;
}

GCountedPtr GReducingFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  if (c->TypeId() == GDocumentStart::kClassId) {
    Activate();
    pending_.clear();
    return GPeripheral::Process(command);
  }
  if (c->TypeId() == GRectangleGraphic::kClassId) {
    auto* rectangle = static_cast<GRectangleGraphic*>(c);
    Pending p;
    if (IsEligible(rectangle) && MakePending(rectangle, p)) {
      switch (Add(p)) {
        case Added::kHeld:
          return GCountedPtr(new GNoCommand(0));
        case Added::kFlush:
          // MergeIn has already put this rectangle into the list; passing the command along as
          // well would draw it twice.
          return Emit(nullptr);
        case Added::kNewRun: {
          // The old run must be emitted before the new rectangle is stored, or it would go out
          // with them.
          GCountedPtr held = Emit(nullptr);
          pending_.push_back(std::move(p));
          return held;
        }
        case Added::kRefused:
          break;
      }
    }
    return Emit(c);
  }
  GCountedPtr answer = GPeripheral::Process(command);
  if (answer.Get() != command.Get()) {
    // A command that fails on this node still lets the held rectangles go first.
    if (pending_.empty()) return answer;
    GCountedPtr list = Emit(nullptr);
    list->AddChild(answer.Get());
    return list;
  }
  return Emit(c);
}
