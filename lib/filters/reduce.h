#pragma once
// The rectangle reduction filter: removes overdraw among filled rectangles. Applications paint
// rectangles over rectangles (cell backgrounds, highlights, inverting with XOR and back); the filter holds
// such rectangles back, resolves every overlap between them so that what it holds is a list of
// non-overlapping pieces, each with the colour that finally shows, and emits the pieces as plain
// rectangles in paint order before the next command of any other kind. It works for every job.
//
// A rectangle is held when it has no visible pen, a brush of a paint other than a raster pattern, a
// raster operation, and no clip, the page as its clip, or one rectangle (inside) as its clip; a rectangle
// with a rectangle clip is cut to the clip first, and one that lies wholly outside its clip goes on as it
// is. Overlaps are resolved for a paint over anything (the paint covers), an XOR over the same XOR colour
// (both cancel) and an XOR over black paint (the overlap becomes paint of the XOR colour); any other
// overlap sends everything held on.
//
// The rectangles held at one time share one clip (the same clip rectangle, the page, or none, which
// leaves them under the clip in force): pieces are emitted in another order than their rectangles came,
// and each carries its clip on to the nodes behind, where the last one stays in force. A rectangle of
// another clip lets the held ones go first and starts a new run.
#include <cstdint>
#include <list>

#include "core/object.h"
#include "printer/peripheral.h"

class GCommand;
class GRectangleGraphic;

class GReducingFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GReducingFilter, GPeripheral, classid::kReducingFilter)

 public:
  // Rectangles held at most; a rectangle that comes when this many are held goes on with them.
  static constexpr uint32_t kMaxPending = 1000;

  // Binary raster operations (1 to 16) of the paint and destination bits of a raster code.
  enum RasterClass : int16_t { kXorClass = 7, kPaintClass = 13 };

  // One held rectangle: device dots, left <= right and top <= bottom, right and bottom exclusive.
  struct Pending {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // 1 when the rectangle is clipped to the page only, 0 when to the clip rectangle below.
    int32_t clipToPage = 1;
    // 0 when the rectangle carried no clip: it is drawn under the clip in force, and goes on without one.
    int32_t hasClip = 1;
    int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    int32_t clipExterior = 0;
    int32_t clipWinding = 0;
    // Shared by the pieces of one rectangle.
    GCountedPtr brush, pen, fillMode, joint;
    int16_t rasterClass = 0;
    uint16_t rasterCode = 0;
    int32_t rasterKind = 0;
  };

  GReducingFilter() = default;
  // A copy holds nothing.
  GReducingFilter(const GReducingFilter& other) : GPeripheral(other) {}
  ~GReducingFilter() override = default;

  // Persisted: the chain-node part, then the class version 1 (a restore holds nothing).
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  uint32_t GetTransformFlags() override { return 0; }
  void Reset() override;

  // ---- the held rectangles, for inspection --------------------------------------------------------------
  uint32_t GetPendingCount() const { return static_cast<uint32_t>(pending_.size()); }
  const std::list<Pending>& GetPending() const { return pending_; }

  // The raster class of a raster code: the binary operation of its paint and destination bits.
  static int16_t RasterClassOf(uint16_t code);
  // Whether the two rectangles overlap by more than a dot.
  static bool Overlap(const Pending& a, const Pending& b);

 private:
  enum class Added { kHeld, kRefused, kFlush, kNewRun };

  // Whether the rectangle can be held at all (pen, brush, clip).
  static bool IsEligible(GRectangleGraphic* rectangle);
  // The held form of the rectangle; false without a raster operation or a brush, or when the rectangle
  // lies outside its clip.
  static bool MakePending(GRectangleGraphic* rectangle, Pending& out);
  Added Add(const Pending& rectangle);
  // Resolves the overlaps of the new rectangle with those held; false when one could not be resolved
  // (the new rectangle is then held with the overlap unresolved, and everything must go on).
  bool MergeIn(Pending rectangle);
  // Answers the held rectangles as plain rectangles in one composite (and `then` after them), and
  // holds nothing.
  GCountedPtr Emit(GCommand* then);

  std::list<Pending> pending_;
};
