// The sample's first page paints a table of cells over a larger background and inverts a highlight twice
// with XOR: the chain removes the overdraw. Read back with the PCL XL tokenizer, the page has fewer
// rectangles than the same job printed by a chain without the reduction, and painting each job's
// rectangles in order on a pixel grid gives the same picture.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "core/objstream.h"
#include "core/vstream.h"
#include "hostrun.h"
#include "jobshown.h"
#include "printer/periphcomp.h"
#include "printjob.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using Rgb = std::array<uint8_t, 3>;

// The model file with the rectangle reduction taken out of its chain, written to `path`.
bool WriteModelWithoutReduction(const std::string& path) {
  RegisterSharedClasses(DriverLibrary::Graphics);
  bool removed = false;
  {
    GCountedPtr model = RestoreFromBytes(ReadBytes(DRV_MODEL_FILE), kBinaryKind);
    auto* root = dynamic_cast<GPeripheralComposite*>(model ? model->FindById(attrid::kSettingsRoot) : nullptr);
    if (root != nullptr) {
      GObject* filter = root->RemoveByClassId(classid::kReducingFilter);
      removed = filter != nullptr;
      DropObject(filter);
    }
    if (removed) {
      const std::vector<uint8_t> bytes = StoreToBytes(model.Get(), kBinaryKind);
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      removed = static_cast<bool>(out);
    }
  }
  UnregisterSharedClasses(DriverLibrary::Graphics);
  return removed;
}

// A filled rectangle of the page: its box, brush and ROP3.
struct Fill {
  std::array<int, 4> box;
  Rgb brush;
  uint8_t rop;
};

// The filled rectangles of the first page, in paint order (a null brush paints no fill).
std::vector<Fill> FirstPageFills(const drvtest::XLTokens& tokens, int* rectangles) {
  std::vector<Fill> fills;
  std::optional<Rgb> brush;
  uint8_t rop = 252;  // the printer's default at the start of a page
  std::optional<std::array<int, 4>> box;
  int pages = 0;
  *rectangles = 0;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    if (op == "BeginPage") ++pages;
    if (pages != 1) continue;
    if (op == "EndPage") break;
    if (op == "SetBrushSource") {
      brush.reset();
      if (const auto* rgb = Find(command, "RGBColor"); rgb != nullptr && rgb->value.values.size() == 3) {
        brush = Rgb{static_cast<uint8_t>(rgb->value.values[0]), static_cast<uint8_t>(rgb->value.values[1]),
                    static_cast<uint8_t>(rgb->value.values[2])};
      }
    } else if (op == "SetROP") {
      if (const auto* code = Find(command, "ROP3")) rop = static_cast<uint8_t>(code->value.values.at(0));
    } else if (op == "RectanglePath") {
      ++*rectangles;
      if (const auto* b = Find(command, "BoundingBox"); b != nullptr && b->value.values.size() == 4) {
        box = std::array<int, 4>{static_cast<int>(b->value.values[0]), static_cast<int>(b->value.values[1]),
                                 static_cast<int>(b->value.values[2]), static_cast<int>(b->value.values[3])};
      }
    } else if (op == "PaintPath") {
      if (box && brush) fills.push_back({*box, *brush, rop});
      box.reset();
    } else if (op == "NewPath" || op == "LineRelPath" || op == "BezierRelPath") {
      box.reset();
    }
  }
  return fills;
}

// The fills painted in order on white paper, sampled at the centre of every 50-dot cell (every edge of the
// sample lies on a multiple of 50 dots). A shape's source is black.
constexpr int kCell = 50;
constexpr int kCells = 3400 / kCell;

std::vector<Rgb> Paint(const std::vector<Fill>& fills) {
  std::vector<Rgb> grid(kCells * kCells, Rgb{255, 255, 255});
  for (const Fill& f : fills) {
    for (int row = 0; row < kCells; ++row) {
      const int y = row * kCell + kCell / 2;
      if (y < f.box[1] || y >= f.box[3]) continue;
      for (int column = 0; column < kCells; ++column) {
        const int x = column * kCell + kCell / 2;
        if (x < f.box[0] || x >= f.box[2]) continue;
        Rgb& pixel = grid[row * kCells + column];
        pixel = ApplyRop3(f.rop, Rgb{0, 0, 0}, f.brush, pixel);
      }
    }
  }
  return grid;
}

class SampleReductionTest : public drvtest::PlatformFixture {
 protected:
  drvtest::XLTokens PrintWith(const std::string& model, const std::string& name) {
    Options options;
    options.output = Root() + "/" + name;
    JobReport report;
    std::string error;
    EXPECT_TRUE(PrintSampleJob(options, model, &report, &error)) << error;
    const std::vector<uint8_t> job = ReadBytes(options.output);
    const std::string text(job.begin(), job.end());
    const size_t start = text.find(") ");
    if (start == std::string::npos) return {};
    size_t end = text.find("\x1b%-12345X", start);
    if (end == std::string::npos) end = text.size();
    return drvtest::XLTokenize(std::span<const uint8_t>(job.data() + start, end - start));
  }
};

TEST_F(SampleReductionTest, TheFirstPageHasFewerRectanglesAndLooksTheSame) {
  const std::string plainModel = Root() + "/plain.dat";
  ASSERT_TRUE(WriteModelWithoutReduction(plainModel));
  const drvtest::XLTokens reduced = PrintWith(DRV_MODEL_FILE, "reduced.pxl");
  const drvtest::XLTokens plain = PrintWith(plainModel, "plain.pxl");
  ASSERT_TRUE(reduced.ok) << reduced.error;
  ASSERT_TRUE(plain.ok) << plain.error;
  int reducedCount = 0, plainCount = 0;
  const std::vector<Fill> reducedFills = FirstPageFills(reduced, &reducedCount);
  const std::vector<Fill> plainFills = FirstPageFills(plain, &plainCount);
  // The table's background and the two XOR highlights go: 3 rectangles fewer.
  EXPECT_EQ(reducedCount, plainCount - 3);
  EXPECT_EQ(Paint(reducedFills), Paint(plainFills));
  // The picture shows the table and the grey bar, untouched by the highlight.
  const std::vector<Rgb> grid = Paint(reducedFills);
  auto at = [&](int x, int y) { return grid[(y / kCell) * kCells + x / kCell]; };
  EXPECT_EQ(at(1000, 2200), (Rgb{30, 80, 200}));
  EXPECT_EQ(at(1000, 2600), (Rgb{0, 170, 220}));
  EXPECT_EQ(at(2500, 2600), (Rgb{40, 160, 70}));
  EXPECT_EQ(at(1000, 1600), (Rgb{128, 128, 128}));
  // The page's number mark is painted black.
  EXPECT_EQ(at(kMarkLeft, kMarkTop), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace drvhost
