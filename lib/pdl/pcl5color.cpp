// Colour of the PCL 5e back-end: the colour mode of the page, the nine palettes with the colour
// options, the pen and brush colours (palette colours in colour and grey modes; screened vectors, shading
// fills and dither patterns in monochrome mode), the cache of downloaded patterns and the raster
// operation with its black override.
//
// Pen 1 holds the pen's colour and pen 2 the brush's. The back-end remembers the colour each pen holds
// and in which palette, and writes a colour only when it differs. The pen's colour is the pen's own: a
// selection of the pen never takes the brush's colour.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/coloropt.h"
#include "core/modelrec.h"
#include "core/state.h"
#include "core/valattr.h"
#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "graphics/dither.h"
#include "graphics/gray.h"
#include "graphics/paint.h"
#include "graphics/palette.h"
#include "graphics/rop.h"
#include "graphics/rpaint.h"
#include "pdl/pcl5e.h"
#include "printer/jobctl.h"
#include "runtime/drvctx.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
// The palette of vector colours and the palette of 24-bit patterns.
constexpr int32_t kVectorPalette = 1;
constexpr int32_t kPatternPalette = 2;
// One past the last palette, so a request for a real palette always differs from it and is
// written.
constexpr int32_t kNoPalette = 10;
constexpr int32_t kPaletteCount = 9;
// Screened-vector kinds: a shading level and a user-defined pattern.
constexpr int32_t kShading = 1;
constexpr int32_t kUserPattern = 22;
// Fill types: solid, shading, user-defined pattern.
constexpr int32_t kSolidFill = 1;
constexpr int32_t kShadingFill = 10;
constexpr int32_t kPatternFill = 22;
// The value of "print colour as grey" that asks for grey and the one that asks for monochrome.
constexpr int32_t kGrayRequest = 1;
constexpr int32_t kMonochromeRequest = 3;
// Colour-mode values that make the later sides take the default colour options (first side, later
// sides).
constexpr int32_t kDefaultOptionsFirstSide = 10;
constexpr int32_t kDefaultOptionsLaterSides = 9;
// The form of the colour-treatment command that takes the wider driver configuration.
constexpr int32_t kWideTreatmentForm = 5;

// The colour configuration of each palette after its colour space: encoding and bits per index, then
// bits per primary.
constexpr std::array<std::array<uint8_t, 5>, kPaletteCount> kPaletteConfigurations{{
    {3, 8, 8, 8, 8},  // 1 vector colours, direct by pixel
    {3, 8, 8, 8, 8},  // 2 24-bit patterns
    {3, 8, 8, 8, 8},  // 3 24-bit images
    {1, 1, 8, 8, 8},  // 4 1-bit images, indexed by pixel
    {1, 4, 8, 8, 8},  // 5 4-bit images
    {1, 8, 8, 8, 8},  // 6 8-bit images
    {1, 1, 8, 8, 8},  // 7 1-bit patterns
    {1, 4, 8, 8, 8},  // 8 4-bit patterns
    {1, 8, 8, 8, 8},  // 9 8-bit patterns
}};
// The object kind whose basic options follow each palette's definition.
constexpr std::array<int, kPaletteCount> kPaletteObjectKind{kTextKind,   kGraphicsKind, kPhotoKind,
                                                            kPhotoKind,  kPhotoKind,    kPhotoKind,
                                                            kGraphicsKind, kGraphicsKind, kGraphicsKind};

bool IsBlack(const Rgb& c) { return c == kBlack; }
bool IsWhite(const Rgb& c) { return c == kWhite; }
// Pure black and white need no pattern in monochrome mode and may stay in the vector palette in
// the others.
bool IsBlackOrWhite(const Rgb& c) { return IsBlack(c) || IsWhite(c); }

// A missing paint or a paint without a colour counts as black.
Rgb RgbOf(const GColorPaint* paint) {
  const GColor* color = paint != nullptr ? paint->GetColor() : nullptr;
  if (color == nullptr) return kBlack;
  const GRGBColor rgb = color->AsRGBColor();
  return {rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()};
}

const GValueAttribute* Value(GObject* tree, int32_t id) { return FindKind<GValueAttribute>(tree, id); }

// The generation of a colour-options object: 0 basic, 1 enhanced, 2 enhanced version 2; -1 for another
// object.
int OptionsKind(const GObject* options) {
  if (options == nullptr) return -1;
  switch (options->TypeId()) {
    case classid::kChromalisAttribute: return 0;
    case classid::kChromalisEnhancedAttribute: return 1;
    case classid::kChromalisEnhancedAttributeVer2: return 2;
    default: return -1;
  }
}

}  // namespace

// ---- state ------------------------------------------------------------------------------------------------

void GPcl5e::ResetColourState() {
  // Forgets the paints and what the printer was told of them, but leaves the colour mode, the
  // palette number and the pattern table alone. The values 255 and -1 match no pen or fill type in
  // use, so the next selection of either is written.
  color_options_kind_ = 0;
  one_palette_ = 0;
  pen_cache_ = {};
  brush_cache_ = {};
  selected_pen_ = 255;
  fill_type_written_ = -1;
  pen_paint_kind_ = kNoPaint;
  brush_paint_kind_ = kNoPaint;
  pen_color_.reset();
  brush_color_.reset();
  pen_pattern_paint_.Reset();
  brush_pattern_paint_.Reset();
  pen_pattern_id_ = 0;
  raster_pattern_id_ = 0;
  pen_screen_written_.reset();
  fill_selected_ = 0;
  pattern_selected_ = 0;
  black_override_ = 0;
}

// Uses the job controller's grey converter when the originator is one, so that solid colours
// follow the job's grey method, and plain luminance otherwise.
uint8_t GPcl5e::GrayOf(int red, int green, int blue) const {
  if (const auto* controller = dynamic_cast<const GJobController*>(GetOriginator()))
    return static_cast<uint8_t>(controller->GetGrayConverter().Convert(red, green, blue) & 0xFF);
  return static_cast<uint8_t>(GGrayConverter::GrayLuminance(red, green, blue) & 0xFF);
}

// Only grey mode changes the colour. The caches hold the result, so two colours with the same
// grey, one after the other, are written once.
std::array<uint8_t, 3> GPcl5e::ShownColor(const std::array<uint8_t, 3>& rgb) const {
  if (color_mode_ != GPcl5eColorMode::kGray) return rgb;
  const uint8_t g = GrayOf(rgb[0], rgb[1], rgb[2]);
  return {g, g, g};
}

// ---- colour set-up ----------------------------------------------------------------------------------------

int32_t GPcl5e::MappedOption(GObject* options, int kind, int aspect, int32_t table) {
  // Turns one colour option into the number the printer command takes. The result is -1 when the
  // object is not a colour-options object or does not hold the option.
  const auto* o = dynamic_cast<const GChromalisAttribute*>(options);
  uint16_t code = 0;
  if (o == nullptr || !o->GetOption(kind, aspect, code)) return -1;
  // The back-end's configuration holds the tables; a model without them has them in its printer settings.
  GObject* settings = GetConfiguration();
  if (settings == nullptr || settings->FindById(table) == nullptr) {
    GDriverContext* context = GetDriverContext();
    settings = context != nullptr ? context->GetPrinterSettings() : nullptr;
  }
  return LookupMappedValue(table, settings, code);
}

// Settles the colour mode first, then makes all nine palettes and sends the colour options. In
// monochrome mode it stops after forgetting the pens, so no palette exists there and SetPalette
// does nothing.
void GPcl5e::ColourSetUp() {
  color_options_kind_ = 0;
  GState* doc = GetSubState(attrid::kDocumentState);
  if (GDriverContext* context = GetDriverContext())
    device_color_mode_ = context->GetColorCapability() != 0 ? GPcl5eColorMode::kColor : GPcl5eColorMode::kGray;

  // Without this attribute, or with a value not listed here, color_mode_ keeps the value it had.
  if (const GValueAttribute* request = Value(doc, attrid::kPrintColorAsGray)) {
    switch (request->GetValue()) {
      case 0: color_mode_ = GPcl5eColorMode::kColor; break;
      case kGrayRequest:
        // Only a colour device is told to print grey. A device already in grey mode needs no
        // command and stays in that mode.
        if (device_color_mode_ == GPcl5eColorMode::kColor) {
          color_mode_ = GPcl5eColorMode::kGray;
          Emit("#1B&b1M");
        } else {
          color_mode_ = device_color_mode_ != GPcl5eColorMode::kGray ? GPcl5eColorMode::kMonochrome
                                                                     : GPcl5eColorMode::kGray;
        }
        break;
      case kMonochromeRequest: color_mode_ = GPcl5eColorMode::kMonochrome; break;
      default: break;
    }
  }
  // The pens' colours are the printer's no longer: the palettes are made again.
  pen_cache_ = {};
  brush_cache_ = {};
  selected_pen_ = 255;
  pen_screen_written_.reset();
  fill_selected_ = 0;
  pattern_selected_ = 0;
  if (color_mode_ == GPcl5eColorMode::kMonochrome) return;

  GObject* options = nullptr;
  if (const GValueAttribute* mode = doc != nullptr ? Value(doc, attrid::kColorMode) : nullptr) {
    // The first object found wins, in the order basic, enhanced, enhanced version 2. Without a
    // colour-mode attribute no options are looked for at all.
    for (ClassId id : {classid::kChromalisAttribute, classid::kChromalisEnhancedAttribute,
                       classid::kChromalisEnhancedAttributeVer2}) {
      if ((options = doc->FindByClassId(id)) != nullptr) break;
    }
    const int32_t m = mode->GetValue();
    // The mode value counts together with the side: 10 takes the defaults while no side is done, 9
    // from the second side on. The defaults replace the options only if they are a colour-options
    // object themselves.
    if ((sheet_sides_ < 1 && m == kDefaultOptionsFirstSide) || (sheet_sides_ >= 1 && m == kDefaultOptionsLaterSides)) {
      GObject* defaults = doc->FindById(attrid::kDefaultColorOptions);
      if (OptionsKind(defaults) >= 0) options = defaults;
    }
  }
  const int kind = OptionsKind(options);
  if (kind < 0) options = nullptr;
  color_options_kind_ = kind < 0 ? 0 : kind;

  // values[object kind][aspect], -1 when not given.
  int32_t values[4][4];
  for (auto& row : values) std::fill(std::begin(row), std::end(row), -1);
  // The basic generation reads aspect 0 through the colour map table, the enhanced ones through
  // the neutral greys table. Aspect 3 is read for each object kind in version 2, but for the
  // global kind from generation 1 on.
  if (options != nullptr) {
    for (int k = kTextKind; k <= kPhotoKind; ++k) {
      values[k][0] = MappedOption(options, k, 0, kind == 0 ? attrid::kColorMapTable : attrid::kNeutralGraysTable);
      values[k][1] = MappedOption(options, k, 1, attrid::kHalftoneTable);
      if (kind == 2) values[k][3] = MappedOption(options, k, 3, attrid::kSRGBTable);
    }
    if (kind >= 1) {
      values[kGlobalKind][2] = MappedOption(options, kGlobalKind, 2, attrid::kEdgeControlTable);
      values[kGlobalKind][3] = MappedOption(options, kGlobalKind, 3, attrid::kSRGBTable);
    }
  }
  // Palette 1 carries the text options and palette 2 the graphics options. When the two rows are
  // equal, or there are no options, vector colours can stay in palette 1 and the switches between
  // the two are saved.
  one_palette_ = options == nullptr || std::equal(std::begin(values[kTextKind]), std::end(values[kTextKind]),
                                                  std::begin(values[kGraphicsKind]))
                     ? 1
                     : 0;

  for (int32_t n = 1; n <= kPaletteCount; ++n) {
    // The command announces six bytes: the 2 written here and the five of the palette's row.
    // Palette 4 thus gets 2, 1, 1, 8, 8, 8. The two writes must stay together, with nothing
    // between them.
    Emit("#1B&p%fA%A0i6c%fA%A0S#1B*v6W%fB%I1", {n, 2});
    const auto& configuration = kPaletteConfigurations[static_cast<size_t>(n - 1)];
    WriteBytes(configuration.data(), static_cast<uint32_t>(configuration.size()));
    // Basic options go out inside the loop because they apply to the palette just selected. The
    // enhanced generations name the object kind in the command and are sent once, after the loop.
    if (options != nullptr && kind == 0) {
      const int k = kPaletteObjectKind[static_cast<size_t>(n - 1)];
      Emit("#1B*o3W#06#04%fC%I1#1B*t%fD%A0J", {0, 0, values[k][0], values[k][1]});
    }
  }
  if (options != nullptr && kind >= 1) {
    const int32_t edge = values[kGlobalKind][2];
    // Each triple is command, object kind and value. Command 4 carries aspect 0 and command 0 the
    // halftone, for kinds 0 to 2; the last two entries carry the edge control for the whole page
    // under kind 3.
    std::vector<std::array<int32_t, 3>> commands = {
        {4, 0, values[kTextKind][0]},     {0, 0, values[kTextKind][1]},     {4, 1, values[kGraphicsKind][0]},
        {0, 1, values[kGraphicsKind][1]}, {4, 2, values[kPhotoKind][0]},    {0, 2, values[kPhotoKind][1]},
        {2, 3, edge != 0 ? 1 : 0},        {3, 3, edge},
    };
    for (const auto& c : commands) Emit("#1B*o4W#09%fC%I1%fD%I1%fE%I1", {0, 0, c[0], c[1], c[2]});
    // Generation 1 has one value of aspect 3 for the whole page, sent under kind 3. Version 2 has
    // one for each object kind.
    if (kind == 1) {
      Emit("#1B*o4W#09%fC%I1%fD%I1%fE%I1", {0, 0, 1, 3, values[kGlobalKind][3]});
    } else {
      GDriverContext* context = GetDriverContext();
      const GValueAttribute* form =
          Value(context != nullptr ? context->GetPrinterSettings() : nullptr, attrid::kColorTreatmentForm);
      const char* text = form != nullptr && form->GetValue() == kWideTreatmentForm ? "#1B*o4W#0A%fC%I1%fD%I1%fE%I1"
                                                                                    : "#1B*o4W#09%fC%I1%fD%I1%fE%I1";
      for (int k = kTextKind; k <= kPhotoKind; ++k) Emit(text, {0, 0, 1, k, values[k][3]});
    }
  }
  // The loop leaves palette 9 selected in the printer. Setting the number to none makes the next
  // call write its selection instead of dropping it as a repeat.
  palette_ = kNoPalette;
  palette_configured_ = kNoPalette;
  SetPalette(kVectorPalette);
  image_palette_.reset();
}

// Selects a palette unless it is current already. The selection is a PCL command, so an open
// QX-GL/2 section is left before it and entered again after it.
void GPcl5e::SetPalette(int32_t number) {
  if (color_mode_ == GPcl5eColorMode::kMonochrome || number == palette_) return;
  const bool gl2 = in_gl2_ != 0;
  if (gl2) LeaveGL2(0);
  palette_ = number;
  // A switch to a palette other than the pattern palette forgets the selected pen, so the next
  // SelectPen writes its command even for the same pen.
  if (number != kPatternPalette) selected_pen_ = 255;
  Emit("#1B&p%fE%A0S", {0, 0, 0, 0, number});
  if (gl2) EnterGL2(0);
}

// ---- pens and fills ---------------------------------------------------------------------------------------

void GPcl5e::SelectPen(int32_t pen) {
  EnterGL2(0);
  if (pen == selected_pen_) return;
  Emit("SP%fE%A0", {0, 0, 0, 0, pen});
  selected_pen_ = pen;
}

void GPcl5e::SetFillType(int32_t type) {
  // Enters QX-GL/2 before the comparison, so the section is open on return even when nothing is
  // written. SelectPen does the same, and callers go on to write QX-GL/2 text.
  EnterGL2(0);
  if (type == fill_type_written_) return;
  Emit("FT%fE%A0", {0, 0, 0, 0, type});
  fill_type_written_ = type;
}

// Sets the screen that strokes take in monochrome mode: shading 100 for black, 0 for white, and a
// dither pattern for any other colour.
void GPcl5e::WritePenScreen(const std::array<uint8_t, 3>& rgb, bool always) {
  std::pair<int32_t, int32_t> screen{kShading, IsBlack(rgb) ? 100 : 0};
  // The pattern is found before the comparison below, since ShadePattern may reuse the slot the
  // last screen named and then forgets that screen.
  if (!IsBlackOrWhite(rgb)) screen = {kUserPattern, ShadePattern(GRGBColor(rgb[0], rgb[1], rgb[2], 255))};
  if (!always && pen_screen_written_ == screen) return;
  EnterGL2(0);
  Emit(screen.first == kShading ? "SV1,%fA%A0" : "SV22,%fA%A0", {screen.second});
  pen_screen_written_ = screen;
}

// Notes the pen's colour and, inside a page, brings mode, palette, pen and colour up to date in
// that order. The fill selections are dropped because the brush has to state its own again
// afterwards.
int16_t GPcl5e::VisitColorPaintAsPen(GColorPaint* paint) {
  pen_paint_kind_ = kSolidPaint;
  const Rgb rgb = RgbOf(paint);
  pen_color_ = rgb;
  fill_selected_ = 0;
  pattern_selected_ = 0;
  // Outside a page the colour is only noted; the pen's selection writes it.
  if (!IsInPage()) return 0;
  if (color_mode_ == GPcl5eColorMode::kMonochrome) {
    WritePenScreen(rgb, true);
  } else {
    // Black and white do not force a switch away from palette 1. With differing options, red goes
    // to palette 2, while black stays in palette 1 if that is current and otherwise goes to
    // palette 2 as well.
    const int32_t palette = one_palette_ != 0 || (IsBlackOrWhite(rgb) && palette_ == kVectorPalette)
                                ? kVectorPalette
                                : kPatternPalette;
    // The cached colour holds for one palette only: the same pen number has another entry in the
    // other.
    if (palette != pen_cache_.palette) pen_cache_.rgb.reset();
    // QX-GL/2 first: its set-up selects a palette of its own.
    EnterGL2(0);
    // A screen left by a pattern would still apply to the strokes, so it is taken off before the
    // solid pen is chosen.
    ClearPenPattern();
    SetPalette(palette);
    SelectPen(kPenUse);
    const Rgb shown = ShownColor(rgb);
    if (pen_cache_.rgb != shown) {
      Emit("PC%fD%A0,%fA%A0,%fB%A0,%fC%A0", {shown[0], shown[1], shown[2], kPenUse});
      pen_cache_ = {shown, palette_};
    }
  }
  fill_selected_ = 0;
  pattern_selected_ = 0;
  return TakePendingError();
}

// Writes nothing: SelectPaint sends the brush's colour when something is painted with it.
int16_t GPcl5e::VisitColorPaintAsBrush(GColorPaint* paint) {
  brush_paint_kind_ = kSolidPaint;
  brush_color_ = RgbOf(paint);
  fill_selected_ = 0;
  pattern_selected_ = 0;
  return 0;
}

// A raster paint (a hatch, an application's pattern brush, the watermark's halftone) is a user-defined
// pattern: the pen strokes with it through the screened vectors, the brush fills with it. A hatch counts
// as opaque paint: it takes the raster operation's transparency; any other pattern paints both colours.
int16_t GPcl5e::VisitRasterPaintAsPen(GRasterPaint* paint) {
  if (paint == nullptr) return 0;
  pen_paint_kind_ = paint->IsHatchLike() != 0 ? kOpaquePattern : kTransparentPattern;
  pen_pattern_paint_.Reset(paint);
  // Clearing the number makes PenPattern download the new paint instead of returning the old one's
  // slot.
  pen_pattern_id_ = 0;
  fill_selected_ = 0;
  pattern_selected_ = 0;
  // Outside a page the paint is only noted; the pen's selection downloads it.
  if (!IsInPage()) return 0;
  if (const int16_t id = PenPattern(); id != 0) {
    EnterGL2(0);
    Emit("SV22,%fA%A0", {id});
    pen_screen_written_ = std::pair<int32_t, int32_t>{kUserPattern, id};
    // Only the colour modes need to remember that the screen is on. In monochrome mode the next
    // solid colour writes a screen of its own over it.
    pen_pattern_on_ = color_mode_ != GPcl5eColorMode::kMonochrome ? 1 : 0;
  }
  fill_selected_ = 0;
  pattern_selected_ = 0;
  return TakePendingError();
}

int16_t GPcl5e::VisitRasterPaintAsBrush(GRasterPaint* paint) {
  if (paint == nullptr) return 0;
  brush_paint_kind_ = paint->IsHatchLike() != 0 ? kOpaquePattern : kTransparentPattern;
  brush_pattern_paint_.Reset(paint);
  raster_pattern_id_ = 0;
  // Downloads early and ignores the result: after a failure the number stays 0 and SelectPaint
  // tries again.
  if (IsInPage()) BrushPattern();
  fill_selected_ = 0;
  pattern_selected_ = 0;
  return TakePendingError();
}

// Downloads at first use and then keeps the number. The result is 0 without a paint, outside a
// page or after a failed download. The number also falls back to 0 when another pattern takes the
// slot, which brings a new download at the next use.
int16_t GPcl5e::PenPattern() {
  auto* paint = pen_pattern_paint_.As<GRasterPaint>();
  if (pen_pattern_id_ == 0 && paint != nullptr && IsInPage()) pen_pattern_id_ = RasterPattern(*paint);
  return pen_pattern_id_;
}

int16_t GPcl5e::BrushPattern() {
  auto* paint = brush_pattern_paint_.As<GRasterPaint>();
  if (raster_pattern_id_ == 0 && paint != nullptr && IsInPage()) raster_pattern_id_ = RasterPattern(*paint);
  return raster_pattern_id_;
}

void GPcl5e::ClearPenPattern() {
  if (pen_pattern_on_ == 0) return;
  EnterGL2(0);
  Emit("SV0");
  pen_pattern_on_ = 0;
  pen_screen_written_.reset();
}

// Makes a paint current for the language in force, QX-GL/2 or PCL, and writes only what differs
// from the remembered state. The black override turns any kind into solid black. With raster set,
// a solid paint in the colour modes gives back the palette it found, since the raster data depends
// on it.
void GPcl5e::SelectPaint(int32_t kind, int32_t use, bool raster) {
  const bool pen = use == kPenUse;
  if (kind == kSolidPaint || black_override_ != 0) {
    Rgb colour = kBlack;
    if (black_override_ == 0) {
      if (pen) {
        // Takes the noted colour, else the one last written, else black.
        colour = pen_color_.value_or(pen_cache_.rgb.value_or(kBlack));
      } else {
        colour = brush_color_.value_or(brush_cache_.rgb.value_or(kBlack));
      }
    }
    if (color_mode_ == GPcl5eColorMode::kMonochrome) {
      if (pen) {
        // Strokes take the screened-vector setting; it is written again only when it changes.
        WritePenScreen(colour, false);
        return;
      }
      if (IsBlackOrWhite(colour)) {
        const int32_t level = IsBlack(colour) ? 100 : 0;
        if (in_gl2_ != 0) {
          if (fill_selected_ == 0) {
            // SetFillType skips a type already written, but the parameter that follows completes
            // its command. Setting the type to 0 forces the command out, giving for black FT10,100
            // and then CF2.
            fill_type_written_ = 0;
            SetFillType(kShadingFill);
            Emit(",%fA%A0CF2", {level});
            fill_selected_ = 1;
          }
        } else if (pattern_selected_ == 0) {
          Emit(IsWhite(colour) ? "#1B*v1T" : "#1B*v0T");
          pattern_selected_ = 1;
        }
      } else if (in_gl2_ != 0) {
        if (fill_selected_ == 0) {
          // The pattern comes before the fill command, because a download leaves QX-GL/2 and would
          // otherwise split the command from its parameter.
          const int16_t id = ShadePattern(GRGBColor(colour[0], colour[1], colour[2], 255));
          fill_type_written_ = 0;
          SetFillType(kPatternFill);
          Emit(",%fA%A0CF2", {id});
          fill_selected_ = 1;
        }
      } else if (pattern_selected_ == 0) {
        const int16_t id = ShadePattern(GRGBColor(colour[0], colour[1], colour[2], 255));
        Emit("#1B*c%fA%A0G#1B*v4T", {id});
        pattern_selected_ = 1;
      }
      return;
    }

    const int32_t entry_palette = palette_;
    const bool gl2 = in_gl2_ != 0;
    if (pen && gl2) ClearPenPattern();
    // Outside QX-GL/2 solid colours always use palette 1. Inside it the rule is the same as for
    // the pen in VisitColorPaintAsPen.
    const int32_t wanted = !gl2 ? kVectorPalette
                           : one_palette_ != 0 || (IsBlackOrWhite(colour) && palette_ == kVectorPalette)
                               ? kVectorPalette
                               : kPatternPalette;
    ColorCache& cache = pen ? pen_cache_ : brush_cache_;
    // A colour cached for another palette says nothing about this one, so both the colour and the
    // fill selections have to be written again.
    if (cache.palette != wanted) {
      cache.rgb.reset();
      fill_selected_ = 0;
      pattern_selected_ = 0;
    }
    colour = ShownColor(colour);
    const bool selected = gl2 ? fill_selected_ != 0 : pattern_selected_ != 0;
    // The brush also counts as changed when its colour is the same but no selection is in force,
    // for example after a pattern fill or a change of pen colour.
    const bool changed = cache.rgb != colour || (!pen && !selected);
    // For raster data with an unchanged colour the palette is left alone, which saves switching
    // there and back.
    if (!raster || changed) SetPalette(wanted);
    if (gl2) {
      SetFillType(kSolidFill);
      SelectPen(use);
      if (changed && (pen || fill_selected_ == 0)) {
        Emit("PC%fD%A0,%fA%A0,%fB%A0,%fC%A0", {colour[0], colour[1], colour[2], use});
        // The width goes out again with the pen's next width.
        if (pen && pen_width_written_ >= 0) ++pen_width_written_;
      }
      if (!pen) fill_selected_ = 1;
    } else if (changed && (pen || pattern_selected_ == 0)) {
      // Selects the solid pattern, loads the three primaries into the entry numbered by the use
      // and makes that entry the foreground colour.
      Emit("#1B*v0T#1B*v%fA%A0a%fB%A0b%fC%A0c%fD%A0I#1B*v%fD%A0S", {colour[0], colour[1], colour[2], use});
      if (!pen) pattern_selected_ = 1;
    }
    // Recorded before the palette is put back below, so that the cache names the palette the
    // colour was written to.
    if (changed) cache = {colour, palette_};
    if (raster && entry_palette != kNoPalette) SetPalette(entry_palette);
    return;
  }
  if ((kind == kOpaquePattern || kind == kTransparentPattern) && pen) {
    // The pen strokes through the screened vectors of its pattern.
    const int16_t id = PenPattern();
    // Without a pattern nothing is written, and the strokes keep the screen they had.
    if (id == 0) return;
    // The pattern was downloaded under this palette, so it is selected again before use. A palette
    // of 0 means that none was recorded.
    if (const uint8_t palette = GetPatternPalette(id); palette != 0) SetPalette(palette);
    const std::pair<int32_t, int32_t> screen{kUserPattern, id};
    // In the colour modes an equal number is not enough: the screen must also still be on, as
    // ClearPenPattern may have taken it off.
    if (in_gl2_ != 0 && (pen_screen_written_ != screen || (color_mode_ != GPcl5eColorMode::kMonochrome &&
                                                            pen_pattern_on_ == 0))) {
      Emit("SV22,%fA%A0", {id});
      pen_screen_written_ = screen;
      pen_pattern_on_ = color_mode_ != GPcl5eColorMode::kMonochrome ? 1 : 0;
    }
    return;
  }
  if (kind == kOpaquePattern || kind == kTransparentPattern) {
    if (BrushPattern() == 0) return;
    if (const uint8_t palette = GetPatternPalette(raster_pattern_id_); palette != 0) SetPalette(palette);
    // No command goes out here. The 0 matches neither pen, so the next solid paint writes its pen
    // selection again, and the pattern fill below is written afresh.
    if (selected_pen_ != 0) {
      fill_selected_ = 0;
      pattern_selected_ = 0;
      selected_pen_ = 0;
    }
    if (in_gl2_ != 0) {
      if (fill_selected_ == 0) {
        fill_type_written_ = 0;
        SetFillType(kPatternFill);
        Emit(",%fA%A0CF2", {raster_pattern_id_});
        fill_selected_ = 1;
      }
    } else if (pattern_selected_ == 0) {
      Emit("#1B*c%fA%A0G#1B*v4T", {raster_pattern_id_});
      pattern_selected_ = 1;
    }
  }
}

// Only hatches follow the transparency of the raster operation. Solid paints and other patterns
// set it to 0, and this comes after the paint is selected.
void GPcl5e::UsePaint(int32_t kind, int32_t use) {
  SelectPaint(kind, use, false);
  SetPatternTransparency(kind != kSolidPaint && kind != kTransparentPattern ? pattern_transparent_ : 0);
}

void GPcl5e::UsePaintForRaster(int32_t kind, int32_t use) {
  SelectPaint(kind, use, true);
  SetPatternTransparency(kind != kSolidPaint && kind != kTransparentPattern ? pattern_transparent_ : 0);
}

// ---- patterns ---------------------------------------------------------------------------------------------

int16_t GPcl5e::ShadePattern(const GRGBColor& color) {
  const int r = color.GetRed(), g = color.GetGreen(), b = color.GetBlue();
  const auto* controller = dynamic_cast<const GJobController*>(GetOriginator());
  // The integer luminance serves when there is no controller or its method is luminance: pure red
  // gives 30 * 255 / 100 = 76.
  const int32_t grey = controller != nullptr && controller->GetGrayMethod() != GGrayRoutine::kLuminance
                           ? controller->GetGrayConverter().Convert(r, g, b) & 0xFF
                           : (30 * r + 59 * g + 11 * b) / 100;
  for (int32_t i = 0; i < kPatternSlots; ++i) {
    const PatternEntry& e = patterns_[static_cast<size_t>(i)];
    // An entry covers a range of greys: no threshold of the matrix lies between its bounds, so
    // each grey from low up to, but not including, high sets the same cells. Raster patterns have
    // kind 2 and are passed over.
    if (e.kind == 1 && e.low <= grey && grey < e.high) return static_cast<int16_t>(i + 1);
  }
  const int32_t slot = next_pattern_slot_;
  // Slots are reused in turn, the oldest first, once all are taken.
  next_pattern_slot_ = (next_pattern_slot_ + 1) % kPatternSlots;
  patterns_used_ = std::min(patterns_used_ + 1, kPatternSlots);
  const bool gl2 = in_gl2_ != 0;
  LeaveGL2(0);

  // Without a matrix the pattern is one cell at half level.
  const int32_t width = dither_ != nullptr && dither_->GetWidth() > 0 ? dither_->GetWidth() : 1;
  const int32_t height = dither_ != nullptr && dither_->GetHeight() > 0 ? dither_->GetHeight() : 1;
  const bool matrix = dither_ != nullptr && dither_->GetWidth() > 0 && dither_->GetHeight() > 0;
  auto cell = [this, matrix](int32_t row, int32_t column) -> int32_t {
    // With the single threshold of 128, grey 76 sets the cell and grey 200 leaves it clear.
    return matrix ? dither_->GetCell(static_cast<uint8_t>(row), static_cast<uint8_t>(column)) : 128;
  };
  // The byte count is the rounded-up row length times the height, plus the 12 bytes of header: a
  // 16 by 16 matrix gives 2 * 16 + 12 = 44. The rows written below must add up to it exactly.
  Emit("#1b*c%fA%A0G#1b*c%fB7+8/iC*12+%A0W#14#00#01#00%fC%I2%fB%I2%fD%I2%fD%I2",
       {slot + 1, width, height, x_resolution_});
  int32_t low = 0, high = 255;
  bool have_low = false, have_high = false;
  std::vector<uint8_t> row(static_cast<size_t>((width + 7) / 8));
  for (int32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), uint8_t{0});
    for (int32_t x = 0; x < width; ++x) {
      const int32_t threshold = cell(y, x);
      // A cell is set where its threshold is above the grey, so darker colours set more. On the
      // way low gathers the greatest threshold not above the grey and high the smallest one above
      // it: with thresholds 32, 96, 160 and grey 100 the entry covers 96 to 159.
      if (threshold > grey) {
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        if (!have_high || threshold < high) high = threshold;
        have_high = true;
      } else {
        if (!have_low || threshold > low) low = threshold;
        have_low = true;
      }
    }
    for (uint8_t byte : row) WriteBytes(&byte, 1);
  }
  patterns_[static_cast<size_t>(slot)] = {1, static_cast<uint8_t>(palette_ & 0xFF), static_cast<uint8_t>(low),
                                          static_cast<uint8_t>(high)};
  // The slot now holds other dots, so whatever still refers to its number is forgotten: the pen's
  // and brush's raster patterns and the screen last written.
  if (pen_pattern_id_ == slot + 1) pen_pattern_id_ = 0;
  if (raster_pattern_id_ == slot + 1) raster_pattern_id_ = 0;
  if (pen_screen_written_ && pen_screen_written_->first == kUserPattern && pen_screen_written_->second == slot + 1)
    pen_screen_written_.reset();
  if (gl2) EnterGL2(0);
  return static_cast<int16_t>(slot + 1);
}

// Downloads a paint's bitmap into the next slot and returns its number, or 0 on failure. The slot
// advances only after success, so a failed download does not use one up.
int16_t GPcl5e::RasterPattern(GRasterPaint& paint) {
  const int32_t slot = next_pattern_slot_;
  const bool gl2 = in_gl2_ != 0;
  if (!DownloadPattern(paint.GetBitmap(), paint.IsHatch() != 0, paint.IsHatchLike() != 0,
                       static_cast<int16_t>(slot + 1))) {
    // QX-GL/2 is entered again on this path too, so the caller finds the language it was in.
    if (gl2) EnterGL2(0);
    return 0;
  }
  next_pattern_slot_ = (next_pattern_slot_ + 1) % kPatternSlots;
  patterns_used_ = std::min(patterns_used_ + 1, kPatternSlots);
  // The palette current now is stored with the pattern, for SelectPaint to select before each use.
  patterns_[static_cast<size_t>(slot)] = {2, static_cast<uint8_t>(palette_ & 0xFF), 0, 0};
  if (pen_screen_written_ && pen_screen_written_->first == kUserPattern && pen_screen_written_->second == slot + 1)
    pen_screen_written_.reset();
  // The slot held another paint's pattern: that paint downloads its own again at its next use.
  if (pen_pattern_id_ == slot + 1) pen_pattern_id_ = 0;
  if (raster_pattern_id_ == slot + 1) raster_pattern_id_ = 0;
  if (gl2) EnterGL2(0);
  return static_cast<int16_t>(slot + 1);
}

uint8_t GPcl5e::GetPatternPalette(int16_t id) const {
  // Number 0, meaning no pattern, and numbers beyond the table give 0, which callers take as no
  // palette to select.
  if (id < 1 || id > kPatternSlots) return 0;
  return patterns_[static_cast<size_t>(id - 1)].palette;
}

// ---- raster operation -------------------------------------------------------------------------------------

int16_t GPcl5e::VisitRasterOperation(GRasterOperation* attribute) {
  if (attribute == nullptr) return 0;
  int32_t operation = raster_operation_;
  int32_t pattern_transparent = pattern_transparent_;
  if (attribute->GetKind() == GRasterOperation::kPlain) {
    operation = attribute->GetCode() & 0xFF;
  } else if (attribute->GetKind() == GRasterOperation::kTransparency) {
    operation = attribute->GetCode() & 0xFF;
    pattern_transparent = attribute->IsTransparent() ? 1 : 0;
  }
  // Any raster operation ends source transparency, even one equal to the current operation.
  if (source_transparent_ == 1) {
    source_transparent_ = 0;
    pcl_pending_ ^= kRestoreSourceTransparency;
  }
  if (pattern_transparent != pattern_transparent_) {
    pattern_transparent_ = pattern_transparent;
    // Transparency has two states, so the mark is toggled: a change and its reversal before the
    // next write cancel out. The operation has many values, so its mark below is set and stays.
    pcl_pending_ ^= kRestorePatternTransparency;
    gl2_pending_ ^= kRestorePatternTransparency;
  }
  if (operation != raster_operation_) {
    if (caps_.logical_operations) {
      pcl_pending_ |= kRestoreRasterOperation;
      gl2_pending_ |= kRestoreRasterOperation;
    } else {
      // Without logical operations an operation whose result does not depend on the paint paints black.
      const int32_t override = ((operation >> 4) & 0xF) == (operation & 0xF) ? 1 : 0;
      if (override != black_override_) {
        // The override changes the colour SelectPaint chooses, so a fill selected before no longer
        // holds.
        fill_selected_ = 0;
        pattern_selected_ = 0;
      }
      black_override_ = override;
    }
    raster_operation_ = operation;
  }
  attribute->SetChanged(0);
  return 0;
}
