/*
 * Turns a stream of print commands for single pages into one for sheets that hold several. The
 * document start, or an earlier page scale query, runs Configure, which reads the settings, picks
 * a grid, turns the sheet and fills cells_. After that counter_ picks the cell: a page start works
 * out the page's transform, later commands are rewritten with it, and the page end adds the border
 * and moves the counter on. Rewriting relies on the transform, page media and placing_ flag left
 * by the latest page start. A part-filled sheet is closed by an added page end at the document end
 * or manual duplex break.
 */
#include "filters/nup.h"

#include <algorithm>
#include <cstdlib>

#include "core/objstream.h"
#include "core/vstream.h"
#include "filters/pagexfrm.h"
#include "graphics/brush.h"
#include "graphics/bundle.h"
#include "graphics/clip.h"
#include "graphics/cmdlist.h"
#include "graphics/color.h"
#include "graphics/command.h"
#include "graphics/fillmode.h"
#include "graphics/jobcmd.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"

using pagexfrm::Trunc;

namespace {

constexpr int16_t kBorderWidth = 2;
constexpr uint16_t kRopSource = 0xF0;
// Room around each cell: its border and the space between border and page.
constexpr int32_t kCellInset = 2;
// Twice kCellInset, so the room is taken from both sides of a cell.
constexpr int32_t kCellShrink = 4;

// Narrows without a range check, so sheet coordinates have to stay within -32768 to 32767.
int16_t Short(int32_t v) { return static_cast<int16_t>(v); }

}  // namespace

// ---- page placement -------------------------------------------------------------------------------------

GPagePlacement::GPagePlacement(GShortPoint origin, GShortSize extent, int32_t rotation)
    : origin_(origin), extent_(extent), rotation_(NormalizeAngle(rotation)) {}

bool GPagePlacement::Equals(const GPagePlacement& other) const {
  return rotation_ == other.rotation_ && origin_ == other.origin_ && extent_ == other.extent_;
}

// ---- construction and persistence -----------------------------------------------------------------------

GNupFilter::GNupFilter() = default;

GNupFilter::GNupFilter(std::string name, GState* default_state, GObject* configuration, const int32_t& id,
                       GJobController* job)
    : GPeripheral(std::move(name), default_state, configuration, id, 0, kDefaultAddOnKind, kNoAddOns), job_(job) {}

// The terms follow the fields of Store in order: version, four margins, two gaps, count and order,
// two orientations, borders, then the two media. A field added there has to be added here and in
// Restore, together with a new kVersion.
uint32_t GNupFilter::StoreSize() const {
  return GPeripheral::StoreSize() + 4 + 4 * 2 + 2 * 4 + 2 * 2 + 2 * 2 + 4 + NestedStoreSize(&pageMedia_) +
         NestedStoreSize(&sheetMedia_);
}

void GNupFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(kVersion);
  s.PutShort(left_);
  s.PutShort(right_);
  s.PutShort(top_);
  s.PutShort(bottom_);
  s.PutLong(vgap_);
  s.PutLong(hgap_);
  s.PutShort(perSheet_);
  s.PutShort(order_);
  s.PutShort(Short(documentOrientation_));
  s.PutShort(Short(pageOrientation_));
  s.PutLong(borders_);
  WriteObject(s, &pageMedia_);
  WriteObject(s, &sheetMedia_);
}

// Reads the n-up fields into locals first, so a short stream or another version leaves the members
// as they were, although the base part has already been restored by then.
void GNupFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  if (!s.GetULong(version) || version != kVersion) return;
  int16_t left = 0, right = 0, top = 0, bottom = 0, perSheet = 0, order = 0, document = 0, page = 0;
  int32_t vgap = 0, hgap = 0, borders = 0;
  if (!s.GetShort(left) || !s.GetShort(right) || !s.GetShort(top) || !s.GetShort(bottom) || !s.GetLong(vgap) ||
      !s.GetLong(hgap) || !s.GetShort(perSheet) || !s.GetShort(order) || !s.GetShort(document) || !s.GetShort(page) ||
      !s.GetLong(borders))
    return;
  GMedia pageMedia, sheetMedia;
  if (!ReadObjectInto(s, pageMedia) || !ReadObjectInto(s, sheetMedia)) return;
  left_ = left;
  right_ = right;
  top_ = top;
  bottom_ = bottom;
  vgap_ = vgap;
  hgap_ = hgap;
  perSheet_ = perSheet;
  order_ = order;
  documentOrientation_ = document;
  pageOrientation_ = page;
  borders_ = borders;
  pageMedia_ = pageMedia;
  sheetMedia_ = sheetMedia;
  // These values are derived rather than persisted: the grid and sheet orientation come from
  // Configure, the transform from the next page start.
  counter_ = rows_ = columns_ = 0;
  sheetOrientation_ = 0;
  transform_ = GTransformAttribute();
}

bool GNupFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

void GNupFilter::SetMargins(int16_t left, int16_t right, int16_t top, int16_t bottom) {
  left_ = left;
  right_ = right;
  top_ = top;
  bottom_ = bottom;
}

// ---- configuration --------------------------------------------------------------------------------------

void GNupFilter::Reset() {
  GPeripheral::Reset();
  ResetLayout();
}

// Clearing configured_ makes the next document start or page scale query run Configure again. The
// job controller is dropped too, so the document start has to bring it before media can be turned.
void GNupFilter::ResetLayout() {
  left_ = right_ = top_ = bottom_ = kDefaultMargin;
  vgap_ = hgap_ = kDefaultGap;
  perSheet_ = 1;
  order_ = kRightThenDown;
  counter_ = rows_ = columns_ = 0;
  sheetOrientation_ = documentOrientation_ = pageOrientation_ = 0;
  borders_ = 0;
  transform_ = GTransformAttribute();
  pageMedia_ = sheetMedia_ = outputMedia_ = GMedia();
  cells_.clear();
  job_ = nullptr;
  configured_ = 0;
  candidate_ = -1;
}

// Accepts either the layout object itself or settings that contain it. The present members serve
// as the fallbacks for values the layout lacks.
void GNupFilter::ReadNupSettings(GObject* settings) {
  GObject* layout = settings != nullptr ? (settings->GetId() == attrid::kPageLayout ? settings
                                                                                    : settings->FindById(attrid::kPageLayout))
                                        : nullptr;
  const int postScript = job_ != nullptr ? job_->GetPostScriptOption() : 0;
  if (layout != nullptr && postScript == 0) {
    perSheet_ = jobutil::ValueOr(layout, attrid::kPagesPerSheet, perSheet_);
    order_ = jobutil::ValueOr(layout, attrid::kPageOrder, order_);
    borders_ = jobutil::ValueOr(layout, attrid::kPageBorders, static_cast<int16_t>(borders_));
  } else {
    perSheet_ = 1;
    order_ = kRightThenDown;
    borders_ = 0;
  }
}

// The margins are the unprintable edges of the sheet as it is turned now. With a width of 5000, a
// printable width of 4800 and an origin x of 100, the right margin is 5000 - 4800 - 100 = 100.
// Margins set earlier through the setters are overwritten.
void GNupFilter::TakeMargins() {
  const GShortPoint origin = sheetMedia_.GetPrintableOrigin();
  left_ = origin.x;
  top_ = origin.y;
  right_ = Short(sheetMedia_.GetSize().width - sheetMedia_.GetPrintableSize().width - origin.x);
  bottom_ = Short(sheetMedia_.GetSize().height - sheetMedia_.GetPrintableSize().height - origin.y);
}

// Without media in the settings everything stays as it was, the document orientation included. Two
// copies are kept because sheetMedia_ is turned for the cell geometry, while outputMedia_ is
// turned separately at the page starts and sent on with them.
void GNupFilter::ReadPaperSettings(GObject* settings) {
  GMedia* media = FindKind<GMedia>(settings, attrid::kMedia);
  if (media == nullptr) return;
  outputMedia_ = *media;
  documentOrientation_ = NormalizeAngle(jobutil::ValueOr(settings, attrid::kOrientation, 0));
  sheetMedia_ = *media;
  TakeMargins();
}

// Without a job controller the media keeps its rotation and its sides.
void GNupFilter::TurnMedia(GMedia& media, int32_t orientation) {
  if (job_ != nullptr && media.GetRotation() != orientation) job_->RotateMedia(media, orientation);
}

// Tries four arrangements and takes the one whose cells come closest to the shape of the sheet.
// Two pages on 5000 x 7000 with margins of 100 and gaps of 30 give a target of 714 and the ratios
// 1418, 350, 2851 and 705. Candidate 3 wins with a distance of 9: one row, two columns, sheet
// orientation 90.
bool GNupFilter::ChooseLayout() {
  const int32_t n = perSheet_;
  // The short side of the grid is the whole square root of the count and the long side is rounded
  // up: 6 pages give 2 x 3, and 5 pages also give 2 x 3 with one cell to spare.
  int32_t r = 1;
  while ((r + 1) * (r + 1) <= n) ++r;
  const int32_t c = (n + r - 1) / r;
  rows_ = Short(r);
  columns_ = Short(c);
  const int64_t w = sheetMedia_.GetSize().width, h = sheetMedia_.GetSize().height;
  const int64_t aw = w - left_ - right_, ah = h - top_ - bottom_;
  const int64_t hg = hgap_, vg = vgap_;
  // Dividing by the height relies on Configure having turned down a sheet without a size.
  const int64_t target = w * 1000 / h;
  // Each candidate as 1000 x the width-to-height ratio of one cell.
  const int64_t across[4] = {(aw - (r - 1) * hg) * c, (aw - (c - 1) * hg) * r, (ah - (r - 1) * hg) * c,
                             (ah - (c - 1) * hg) * r};
  // Entry 0 sets r cells side by side and c above each other, entry 1 the reverse; entries 2 and 3
  // repeat this with the sheet's sides exchanged. Cell width is across room over r and height is
  // down room over c in entry 0, so cross-multiplying by c and r leaves a single division.
  const int64_t down[4] = {(ah - (c - 1) * vg) * r, (ah - (r - 1) * vg) * c, (aw - (c - 1) * vg) * r,
                           (aw - (r - 1) * vg) * c};
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < 4; ++i) {
    // An arrangement without room has no ratio.
    if (down[i] == 0) continue;
    const int64_t value = across[i] * 1000 / down[i];
    const int64_t distance = value > target ? value - target : target - value;
    // The strict comparison gives a tie to the lower candidate.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  candidate_ = best;
  // rows_ and columns_ hold r and c at this point, so candidates 0 and 2, which stack c rows, need
  // them swapped. The modulo folds a document orientation of 180 to 0 and of 270 to 90.
  switch (best) {
    case 0:
      sheetOrientation_ = documentOrientation_ % 180;
      std::swap(rows_, columns_);
      return true;
    case 1:
      sheetOrientation_ = documentOrientation_ % 180;
      return true;
    case 2:
      sheetOrientation_ = 0;
      std::swap(rows_, columns_);
      return true;
    case 3:
      sheetOrientation_ = 90;
      return true;
    default:
      return false;
  }
}

// Works on the sheet after Configure has turned it and taken its margins again, so width and
// height are those of the final orientation.
bool GNupFilter::BuildCells() {
  cells_.clear();
  const int32_t w = sheetMedia_.GetSize().width, h = sheetMedia_.GetSize().height;
  if (rows_ <= 0 || columns_ <= 0) return false;
  // On a 7000 x 5000 sheet with margins of 100, gaps of 30, one row and two columns, a cell is
  // (7000 - 200 - 30) / 2 - 4 = 3381 wide and 5000 - 200 - 4 = 4796 high. The cells start at x =
  // 102 and x = 3513.
  const int32_t cw = (w - left_ - right_ - (columns_ - 1) * hgap_) / columns_ - kCellShrink;
  const int32_t ch = (h - top_ - bottom_ - (rows_ - 1) * vgap_) / rows_ - kCellShrink;
  if (cw <= 0 || ch <= 0) return false;
  auto cell = [&](int32_t row, int32_t column) {
    const int16_t x = Short(left_ + column * (cw + hgap_) + kCellInset);
    const int16_t y = Short(top_ + row * (ch + vgap_) + kCellInset);
    cells_.emplace_back(GShortPoint{x, y}, GShortSize{Short(cw), Short(ch)}, 0);
  };
  // The position in cells_ is the page's position on the sheet, so the loop nesting alone sets the
  // page order. Orders 2 and 3 both begin in the top right cell; the second page then goes to the
  // left or below.
  switch (order_) {
    case kRightThenDown:
      for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = 0; c < columns_; ++c) cell(r, c);
      break;
    case kDownThenRight:
      for (int32_t c = 0; c < columns_; ++c)
        for (int32_t r = 0; r < rows_; ++r) cell(r, c);
      break;
    case kLeftThenDown:
      for (int32_t r = 0; r < rows_; ++r)
        for (int32_t c = columns_ - 1; c >= 0; --c) cell(r, c);
      break;
    case kDownThenLeft:
      for (int32_t c = columns_ - 1; c >= 0; --c)
        for (int32_t r = 0; r < rows_; ++r) cell(r, c);
      break;
    default:
      break;
  }
  // The grid may hold more cells than pages, and the spare ones at the end stay blank.
  return static_cast<int32_t>(cells_.size()) >= perSheet_;
}

// Setting the count to 1 also makes GetTransformFlags answer 0 and GetPageScale answer a scale of
// 1. The content angle written here replaces one that Configure may have set from the sheet
// orientation before it gave up.
void GNupFilter::StayInactive(GObject* settings) {
  perSheet_ = 1;
  cells_.clear();
  Deactivate();
  jobutil::SetValue(settings, attrid::kContentAngle, Short(documentOrientation_));
}

void GNupFilter::Configure(GObject* settings) {
  // Set before anything can fail, so a job that falls back to one page per sheet isn't configured
  // a second time.
  configured_ = 1;
  ReadNupSettings(settings);
  // A count below one or an order the cells cannot follow prints one page per sheet.
  if (perSheet_ == 1 || perSheet_ < 1 || order_ < kRightThenDown || order_ > kDownThenLeft) {
    // The paper is read even for an inactive filter, because StayInactive passes on the document
    // orientation found there.
    ReadPaperSettings(settings);
    StayInactive(settings);
    return;
  }
  Activate();
  ReadPaperSettings(settings);
  auto roomless = [](const GMedia& m) {
    return m.GetSize().width <= 0 || m.GetSize().height <= 0 || m.GetPrintableSize().width <= 0 ||
           m.GetPrintableSize().height <= 0;
  };
  if (roomless(sheetMedia_) || !ChooseLayout()) {
    StayInactive(settings);
    return;
  }
  jobutil::SetValue(settings, attrid::kContentAngle, Short(sheetOrientation_));
  // Turning exchanges the sheet's sides and moves its unprintable edges, so the margins have to be
  // taken again before the cells are built.
  if (sheetMedia_.GetRotation() != sheetOrientation_) {
    TurnMedia(sheetMedia_, sheetOrientation_);
    TakeMargins();
  }
  if (roomless(sheetMedia_) || !BuildCells()) StayInactive(settings);
}

// ---- placing pages --------------------------------------------------------------------------------------

GTransformAttribute GNupFilter::PlaceInto(const GPagePlacement& cell, const GPagePlacement& page) {
  const int32_t a = page.GetRotation();
  // After a quarter turn the page's height lies along the cell's width, so the sides are exchanged
  // before the scale is chosen.
  const bool turned = a == 90 || a == 270;
  const int32_t pw = turned ? page.GetExtent().height : page.GetExtent().width;
  const int32_t ph = turned ? page.GetExtent().width : page.GetExtent().height;
  // A page without a paper size cannot be scaled into the cell.
  if (pw <= 0 || ph <= 0) return GTransformAttribute();
  const auto cw = static_cast<float>(cell.GetExtent().width), chh = static_cast<float>(cell.GetExtent().height);
  const int32_t x = cell.GetOrigin().x, y = cell.GetOrigin().y;
  const float s = std::min(cw / static_cast<float>(pw), chh / static_cast<float>(ph));
  const auto ox = static_cast<float>(page.GetOrigin().x), oy = static_cast<float>(page.GetOrigin().y);
  const float dx = (cw - s * static_cast<float>(pw)) / 2.0f;
  const float dy = (chh - s * static_cast<float>(ph)) / 2.0f;
  const int32_t icw = cell.GetExtent().width, ich = cell.GetExtent().height;
  int32_t offsetX = 0, offsetY = 0;
  // The offset is where the page's (0, 0) lands, and the rotation decides which cell corner it is
  // measured from: bottom left for 90, bottom right for 180, top right for 270, top left
  // otherwise. For quarter turns the printable origin's x and y change places as well.
  switch (a) {
    case 90:
      offsetX = x + Trunc(dx + s * oy);
      offsetY = y + ich + Trunc(-dy - s * ox);
      break;
    case 180:
      offsetX = x + icw - Trunc(dx + s * ox);
      offsetY = y + ich + Trunc(-dy - s * oy);
      break;
    case 270:
      offsetX = x + icw - Trunc(dx + s * oy);
      offsetY = y + Trunc(dy + s * ox);
      break;
    default:
      offsetX = x + Trunc(dx + s * ox);
      offsetY = y + Trunc(dy + s * oy);
      break;
  }
  return GTransformAttribute(Short(a), GShortPoint{Short(offsetX), Short(offsetY)}, s, s);
}

GPagePlacement GNupFilter::PagePlacement(const GMedia& media) const {
  // Adding 360 keeps the difference from going negative: a page at 0 in a document at 90 gets 270.
  return GPagePlacement(media.GetPrintableOrigin(), media.GetSize(), pageOrientation_ - documentOrientation_ + 360);
}

// A state without a duplex value gets none, a child of another type is put back as it was, and a
// value of 0 stays 0.
void GNupFilter::FlipDuplex(GObject* state) {
  if (state == nullptr) return;
  // The held value may be shared with the nodes that merged it: it is replaced, never changed.
  GCountedPtr taken(state->RemoveById(attrid::kDuplex));
  if (!taken) return;
  auto* duplex = taken.As<GValueAttribute>();
  if (duplex == nullptr) {
    state->AddChild(taken.Get());
    return;
  }
  const int16_t v = duplex->GetValue();
  state->AddChild(new GValueAttribute(v == 1 ? 2 : v != 0 ? 1 : 0, attrid::kDuplex));
}

// Both results carry the same bundle, so transform, clip, fill mode, raster operation and brush
// are set again after the page even when no border is drawn.
GCountedPtr GNupFilter::MakeBorderCommand(size_t index) const {
  const GShortPoint p = sheetMedia_.GetPrintableOrigin();
  const int32_t w = sheetMedia_.GetSize().width, h = sheetMedia_.GetSize().height;
  auto* bundle = new GGraphicBundle();
  bundle->SetAttribute(new GTransformAttribute(0, p, 1.0f, 1.0f));
  // The transform moves the drawing origin to the printable origin p, so sheet coordinates have p
  // subtracted. The clip thereby covers the whole sheet, and with p.x = 100 a cell at x = 102 gets
  // a frame starting at 1.
  bundle->SetClip(new GClipToSingleRectangle(GShortRect{Short(-p.x), Short(-p.y), Short(w - p.x), Short(h - p.y)}, 0,
                                             0, attrid::kClipKey));
  bundle->SetFillMode(new GFillMode(0, 0));
  bundle->SetRasterOperation(new GRasterOperation(kRopSource, 0, 0));
  bundle->SetBrush(new GNoBrush());
  if (borders_ == 1 && index < cells_.size()) {
    const GPagePlacement& cell = cells_[index];
    const int32_t x = cell.GetOrigin().x, y = cell.GetOrigin().y;
    const int32_t cw = cell.GetExtent().width, ch = cell.GetExtent().height;
    bundle->SetPen(new GPen(kBorderWidth, new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
    // The frame runs one dot outside the cell, within the room that kCellInset leaves around it.
    const GShortRect frame{Short(x - 1 - p.x), Short(y - 1 - p.y), Short(x + cw + 1 - p.x), Short(y + ch + 1 - p.y)};
    return GCountedPtr(new GRectangleGraphic(frame, bundle, 0));
  }
  bundle->SetPen(new GNoPen());
  return GCountedPtr(new GNullCommand(bundle, 0));
}

void GNupFilter::RewriteState(GCommand* command) {
  GState* state = command->GetStateBag();
  if (state == nullptr) return;
  // placing_ is set from a page start with a cell until its page end. In that span a held
  // transform describes the page on its paper; outside it, the transform is composed with
  // transform_. A state without a transform gets none either way.
  GTransformAttribute* held = placing_ != 0 ? pagexfrm::FindTransform(state) : nullptr;
  if (held != nullptr) {
    // A transform of the page on its paper: the paper goes into the cell with the page where it puts it.
    auto* placed = new GTransformAttribute(pagexfrm::PlaceOnSheet(cellPlacement_, *held, paperOrigin_));
    // The new transform takes over the id and has to be built first, since PutTransform drops the
    // held one.
    placed->SetId(held->GetId());
    pagexfrm::PutTransform(*state, placed);
  } else {
    pagexfrm::ComposeInto(command, transform_);
  }
  // A clip to the page would otherwise refer to the whole paper. The rectangle starts at 0,0 in
  // page coordinates, and its size is that of the current page's turned media.
  if (state->FindByClassId(classid::kClipToPage) != nullptr) {
    DropObject(state->RemoveByClassId(classid::kClipToPage));
    const GShortSize printable = pageMedia_.GetPrintableSize();
    state->SetAttribute(
        new GClipToSingleRectangle(GShortRect{0, 0, printable.width, printable.height}, 0, 0, attrid::kClipKey));
  }
}

GCountedPtr GNupFilter::OnPageStartCommand(const GCountedPtr& command) {
  auto* start = command.As<GCommand>();
  // Holds the state while it is handed over to the placeholder that may replace this command.
  GCountedPtr stateHold(start->GetState());
  GState* state = start->GetStateBag();
  int16_t raw = 0;
  if (state != nullptr) {
    // Orientation and media are taken out because they describe the page, not the sheet. The first
    // page of a sheet gets the sheet's own values in their place further down.
    GCountedPtr orientation(state->RemoveById(attrid::kOrientation));
    if (auto* v = orientation.As<GValueAttribute>()) raw = v->GetValue();
    GCountedPtr media(state->RemoveById(attrid::kMedia));
    pageMedia_ = media.As<GMedia>() != nullptr ? *media.As<GMedia>() : GMedia();
  } else {
    pageMedia_ = GMedia();
  }
  pageOrientation_ = NormalizeAngle(raw);
  // The paper the page's own transform was made for, before it is turned to the page's orientation.
  const GShortPoint paperOrigin = pageMedia_.GetPrintableOrigin();
  TurnMedia(pageMedia_, pageOrientation_);
  // Cell of this page. The counter moves at the page end, so all commands of one page see the same
  // value.
  const size_t k = static_cast<size_t>(counter_ % perSheet_);
  transform_ = k < cells_.size() ? PlaceInto(cells_[k], PagePlacement(pageMedia_)) : GTransformAttribute();
  // A page that the filters before this one already scaled or moved on its paper (page scale, fit to
  // paper) keeps that on the sheet: its paper goes into the cell with the page where they put it.
  cellPlacement_ = transform_;
  paperOrigin_ = paperOrigin;
  placing_ = k < cells_.size() ? 1 : 0;
  // The page's own transform is read here, before it is removed from the state below.
  if (state != nullptr && k < cells_.size()) {
    if (const GTransformAttribute* own = pagexfrm::FindTransform(state))
      transform_ = pagexfrm::PlaceOnSheet(cellPlacement_, *own, paperOrigin);
  }

  GCountedPtr goesOn = command;
  // With four pages per sheet, pages 2 to 4 get a null command here, so no new sheet is started
  // for them.
  if (k != 0) {
    goesOn = GCountedPtr(new GNullCommand(0));
  } else {
    // A page turned the other way round turns the sheets with it, for the rest of the job.
    if (raw == 270 || raw == 180) {
      if (sheetOrientation_ == 90) sheetOrientation_ = 270;
      else if (sheetOrientation_ == 0) sheetOrientation_ = 180;
    }
    if (state != nullptr) {
      state->SetAttribute(new GValueAttribute(Short(sheetOrientation_), attrid::kOrientation));
      TurnMedia(outputMedia_, sheetOrientation_);
      // The sheet takes the paper type name of its first page, while its size still comes from the
      // job's media.
      if (outputMedia_.GetTypeName() != pageMedia_.GetTypeName()) outputMedia_.SetTypeName(pageMedia_.GetTypeName());
      auto* sheet = new GMedia(outputMedia_);
      sheet->GObject::SetId(attrid::kMedia);
      state->AddChild(sheet);
      if (documentOrientation_ != sheetOrientation_) FlipDuplex(state);
    }
  }
  if (state != nullptr) {
    // The page's own transform is already part of transform_, which the placeholder after this
    // command brings; left in the state it would stand beside the combined one.
    DropObject(state->RemoveByClassId(GTransformAttribute::kClassId));
    goesOn.As<GCommand>()->SetStateRef(stateHold);
  }
  return pagexfrm::FollowWithPlaceholder(goesOn, transform_);
}

GCountedPtr GNupFilter::OnPageEndCommand(const GCountedPtr& command) {
  GCountedPtr list(new GCommandComposite(0));
  // The border needs the cell of the page that is ending, so it is made before the counter moves.
  // It also goes into the list ahead of the page end that finishes the sheet.
  GCountedPtr border = MakeBorderCommand(static_cast<size_t>(counter_ % perSheet_));
  list->AddChild(border.Get());
  placing_ = 0;
  ++counter_;
  if (counter_ >= perSheet_) {
    counter_ = 0;
    list->AddChild(command.Get());
  } else {
    auto* end = command.As<GCommand>();
    GCountedPtr placeholder(new GNullCommand(0));
    // The reference keeps the state alive between detaching it and giving it to the placeholder.
    GCountedPtr state(end->GetState());
    if (state) {
      end->DetachState();
      placeholder.As<GCommand>()->SetStateRef(state);
    }
    list->AddChild(placeholder.Get());
  }
  return list;
}

GCountedPtr GNupFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId: {
      auto* start = command.As<GDocumentStart>();
      // The job controller has to be known before Configure, which asks it for the PostScript
      // option and has it turn media.
      if (start->GetOriginator() != nullptr) job_ = start->GetOriginator()->GetJobController();
      if (configured_ == 0) Configure(start->GetState());
      if (!IsActive()) return command;
      if (documentOrientation_ != sheetOrientation_ && (perSheet_ == 2 || perSheet_ == 6)) FlipDuplex(start->GetState());
      RewriteState(c);
      return command;
    }
    case GPageStart::kClassId:
      return OnPageStartCommand(command);
    case GPageEnd::kClassId:
      return OnPageEndCommand(command);
    case GDocumentEnd::kClassId:
    case classid::kManualDuplexFirstHalf:
      // A counter other than 0 means the last page end went on as a placeholder. Five pages at
      // four per sheet leave it at 1, so a real page end is put before this command to finish the
      // second sheet.
      if (counter_ != 0) {
        counter_ = 0;
        GCountedPtr list(new GCommandComposite(0));
        list->AddChild(new GPageEnd(0));
        list->AddChild(c);
        return list;
      }
      RewriteState(c);
      return command;
    default:
      RewriteState(c);
      return command;
  }
}

// Answers the scale a page will get without waiting for its page start. It may come before the
// document start, in which case it configures the filter itself; the settings lose their const
// because Configure writes the content angle into them.
GPageScale GNupFilter::GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state,
                                    int32_t page_number, int32_t& mode) {
  if (mode == 3) {
    result = GPageScale{0.0f, 0.0f};
    return result;
  }
  if (configured_ == 0) Configure(const_cast<GObject*>(page_settings));
  result = GPageScale{1.0f, 1.0f};
  if (perSheet_ == 1 || perSheet_ < 1 || cells_.empty()) return result;
  GMedia* found = pagexfrm::FindMedia(page_state);
  GMedia media = found != nullptr ? *found : GMedia();
  // PagePlacement reads the orientation from the member, so it is exchanged for the asked page's
  // value and put back, leaving the page being placed undisturbed.
  const int32_t saved = pageOrientation_;
  pageOrientation_ = NormalizeAngle(jobutil::ValueOr(page_state, attrid::kOrientation, 0));
  TurnMedia(media, pageOrientation_);
  // Page numbers count from 0 here: at four per sheet, page 5 uses cell 1. A negative remainder
  // becomes a huge index and fails the size check.
  const auto k = static_cast<size_t>(page_number % perSheet_);
  GTransformAttribute placed = k < cells_.size() ? PlaceInto(cells_[k], PagePlacement(media)) : GTransformAttribute();
  pageOrientation_ = saved;
  placed.GetScale(result.x, result.y);
  return result;
}
