/*
 * Tests colour paints: how they announce themselves to a device, when they are equal, how they
 * copy and how they are stored. A paint calls a different device visit as pen and as brush, and
 * RecordingPaintDevice notes which one came. A paint owns its colour, which may be null, so copies
 * get a colour of their own and a stored paint carries the colour nested inside it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/paint.h"
#include "gfxtest.h"

namespace {

// Records the paint visits it receives and answers a fixed result.
class RecordingPaintDevice : public MPaintDevice {
 public:
  int16_t result = 0;
  std::vector<std::pair<std::string, GColorPaint*>> calls;
  int16_t VisitColorPaintAsPen(GColorPaint* p) override { return Record("pen", p); }
  int16_t VisitColorPaintAsBrush(GColorPaint* p) override { return Record("brush", p); }
  // Raster visits answer the result but are not recorded, so calls holds colour paints alone.
  int16_t VisitRasterPaintAsPen(GRasterPaint*) override { return result; }
  int16_t VisitRasterPaintAsBrush(GRasterPaint*) override { return result; }

 private:
  // Keeps the address of the paint, so a test can check that the very same object was passed on.
  int16_t Record(const char* role, GColorPaint* p) {
    calls.emplace_back(role, p);
    return result;
  }
};

using PaintTest = GraphicsTest;

TEST_F(PaintTest, APaintCallsTheDeviceVisitOfItsRoleAndPassesTheResultBack) {
  GColorPaint paint(new GRGBColor(1, 2, 3, 255));
  GColorPaint bare;
  RecordingPaintDevice device;
  // A value other than 0 shows that the result really comes from the device.
  device.result = 7;
  EXPECT_EQ(paint.AcceptAsPen(device), 7);
  EXPECT_EQ(paint.AcceptAsBrush(device), 7);
  EXPECT_EQ(bare.AcceptAsBrush(device), 7);  // a paint without colour still calls the device
  ASSERT_EQ(device.calls.size(), 3u);
  EXPECT_EQ(device.calls[0], std::make_pair(std::string("pen"), &paint));
  EXPECT_EQ(device.calls[1], std::make_pair(std::string("brush"), &paint));
  EXPECT_EQ(device.calls[2], std::make_pair(std::string("brush"), &bare));
  EXPECT_EQ(bare.GetColor(), nullptr);
}

TEST_F(PaintTest, EqualityNeedsEqualIdsAndColoursOnBothOrNeitherSide) {
  // Makes a paint that takes over the colour, null included, which is why the rows create a new
  // colour for each paint.
  auto paint = [](int32_t id, GColor* c) {
    auto* p = new GColorPaint(c);
    p->SetId(id);
    return GCountedPtr(p);
  };
  struct Case {
    const char* what;
    GCountedPtr a, b;
    bool equal;
  } cases[] = {
      {"equal colours, same id", paint(1, new GRGBColor(1, 2, 3, 4)), paint(1, new GRGBColor(1, 2, 3, 4)), true},
      {"equal colours, other id", paint(1, new GRGBColor(1, 2, 3, 4)), paint(2, new GRGBColor(1, 2, 3, 4)), false},
      {"different colours", paint(1, new GRGBColor(1, 2, 3, 4)), paint(1, new GRGBColor(1, 2, 3, 5)), false},
      {"neither has a colour", paint(1, nullptr), paint(1, nullptr), true},
      {"only the first has a colour", paint(1, new GRGBColor()), paint(1, nullptr), false},
      {"only the second has a colour", paint(1, nullptr), paint(1, new GRGBColor()), false},
  };
  for (const Case& c : cases) {
    // Checked in both directions, so a missing colour is met on either side of the comparison.
    EXPECT_EQ(c.a->Equals(c.b.Get()), c.equal) << c.what;
    EXPECT_EQ(c.b->Equals(c.a.Get()), c.equal) << c.what;
  }
  GRGBColor colour;
  EXPECT_FALSE(cases[0].a->Equals(&colour));
  EXPECT_TRUE(cases[0].a->Equals(cases[0].a.Get()));
}

TEST_F(PaintTest, CopiesOwnTheirOwnColour) {
  GColorPaint paint(new GRGBColor(1, 2, 3, 4));
  paint.SetId(3);
  GColorPaint copy(paint);
  EXPECT_TRUE(copy.Equals(&paint));
  // Equal in content but at another address: the colour was copied, not shared.
  EXPECT_NE(copy.GetColor(), paint.GetColor());
  GColorPaint assigned;
  assigned = paint;
  EXPECT_TRUE(assigned.Equals(&paint));
  // Assigning a paint without a colour also drops the colour held before.
  assigned = GColorPaint();
  EXPECT_EQ(assigned.GetColor(), nullptr);
  paint.SetColor(new GRGBColor(9, 9, 9, 9));
  EXPECT_EQ(dynamic_cast<GRGBColor*>(copy.GetColor())->GetRed(), 1);
}

TEST_F(PaintTest, StoredBytesAndRoundTripWithAndWithoutColour) {
  GColorPaint paint(new GRGBColor(0xAA, 0xBB, 0xCC, 0xDD));
  // Both serials are stored, so they are fixed here to make the bytes predictable.
  paint.SetSerial(2);
  paint.GetColor()->SetSerial(3);
  // The colour is a whole object of its own, with id and braces, inside the paint's braces. Its
  // four channels come last, in constructor order.
  EXPECT_EQ(Binary(&paint), Hex("3a 9800 7b 01000000 00000000 02000000 01000000 01000000"
                                " 3a 3500 7b 01000000 00000000 03000000 01000000 01000000 aabbccdd 7d 7d"));
  // The paint counts 12 + 4 + 4, and the colour adds its 2-byte class id and a body of 24 (12 + 4
  // + 4 + 4). The ':' and brace marks are not counted.
  EXPECT_EQ(paint.StoreSize(), 12u + 4 + 4 + 2 + 24);
  GColorPaint bare;
  for (const GColorPaint* p : {&paint, &bare}) {
    for (int kind = 0; kind <= 3; ++kind) {
      GCountedPtr back = RoundTrip(p, kind);
      ASSERT_TRUE(back.As<GColorPaint>() != nullptr);
      EXPECT_TRUE(back->Equals(p)) << kind;
      // A missing colour must come back as null, not as a default colour.
      EXPECT_EQ(back.As<GColorPaint>()->GetColor() == nullptr, p->GetColor() == nullptr);
    }
  }
}

TEST_F(PaintTest, AStoredPaintWhoseColourIsNotAColourFails) {
  GColorPaint inner;
  GColorPaint outer;
  // Build a stream where the paint's colour slot holds a paint.
  std::vector<uint8_t> bytes = Binary(&outer);
  std::vector<uint8_t> nested = Binary(&inner);
  // How a null object is stored: the mark 40 and four zero bytes, five in all.
  const std::vector<uint8_t> nil = Hex("40 00000000");
  auto at = std::search(bytes.begin(), bytes.end(), nil.begin(), nil.end());
  ASSERT_NE(at, bytes.end());
  // Erasing gives back a valid position at the gap, where the inner paint then goes in.
  at = bytes.erase(at, at + 5);
  bytes.insert(at, nested.begin(), nested.end());
  std::string error;
  EXPECT_FALSE(RestoreFromBytes(bytes, kBinaryKind, &error));
  EXPECT_NE(error, "");
}

}  // namespace
