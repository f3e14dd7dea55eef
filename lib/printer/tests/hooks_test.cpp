/*
 * Checks what the peripheral hooks answer by default and once a node overrides one. The first test
 * runs a table of lambdas over a plain MPeripheralHooks, each entry calling one drawing, job or
 * attribute hook and expecting 0. The second derives a node with a single override and checks that
 * a neighbouring hook keeps its default. Null is passed throughout, so the tests need no commands
 * or attributes, and no chain or registered class either. A nonzero answer stands for a failure,
 * which is why a node that ignores a hook must answer 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/hooks.h"

namespace {

// Uses the base class itself, not a derived node, so the answers can come only from the default
// bodies. That it can be created at all shows that no hook is pure virtual: a node needs to
// override just the hooks it cares about.
TEST(PeripheralHooks, ANodeThatOverridesNoHookAnswersZeroToEveryOne) {
  MPeripheralHooks node;
  // Each lambda wraps one call because the hooks take different pointer types and could not share
  // one table of member pointers. The node comes in as a parameter, so the same object serves the
  // whole table.
  const std::vector<std::function<int16_t(MPeripheralHooks&)>> hooks = {
      [](MPeripheralHooks& n) { return n.DrawArc(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawChord(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawEllipse(nullptr); },
      [](MPeripheralHooks& n) { return n.EndScan(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawPath(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawPie(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawPolyBezier(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawPolyBezierTo(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawPolyline(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawPolylineTo(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawPolygon(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawRectangle(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawRaster(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawRoundRectangle(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawScanLine(nullptr); },
      [](MPeripheralHooks& n) { return n.BeginScan(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawTextString(nullptr); },
      [](MPeripheralHooks& n) { return n.DownloadFace(nullptr); },
      [](MPeripheralHooks& n) { return n.OnDocumentStart(nullptr); },
      [](MPeripheralHooks& n) { return n.OnDocumentEnd(nullptr); },
      [](MPeripheralHooks& n) { return n.OnManualDuplexFirstHalf(nullptr); },
      [](MPeripheralHooks& n) { return n.OnPageStart(nullptr); },
      [](MPeripheralHooks& n) { return n.OnPageEnd(nullptr); },
      [](MPeripheralHooks& n) { return n.OnJobAbort(nullptr); },
      [](MPeripheralHooks& n) { return n.OnError(nullptr); },
      [](MPeripheralHooks& n) { return n.OnPassThrough(nullptr); },
      [](MPeripheralHooks& n) { return n.OnDownloadHeader(nullptr); },
      [](MPeripheralHooks& n) { return n.DrawTextGraphic(nullptr); },
      [](MPeripheralHooks& n) { return n.OnReserved(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitBrush(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitCap(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitClipToPage(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitClipToPath(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitClipToRectangle(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitClipToSingleRectangle(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitColorMap(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitDashedPen(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitFillMode(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitHalftone(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitHalftoneEnhanced(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitNeutralGrays(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitEdgeControl(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitSRGBColor(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitSRGBExtension(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitReserved(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitJoint(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitMiterJoint(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitNoBrush(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitNoPen(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitPen(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitRasterOperation(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitValueAttribute(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitStringAttribute(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitEnumAttribute(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitRangeAttribute(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitOstrel(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitPcl5e(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitPostScript(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitPJL(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitMedia(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitTray(nullptr); },
      [](MPeripheralHooks& n) { return n.VisitTransform(nullptr); }};
  // The terms follow the table's order: 18 entries from DrawArc to DownloadFace, 11 from
  // OnDocumentStart to OnReserved and 33 Visit hooks, 62 together. A hook added to the table must
  // raise its term here. The count guards the table only: a hook added to the class but not to the
  // table goes unnoticed.
  ASSERT_EQ(hooks.size(), 18u + 11u + 33u);
  // The index is printed on failure, as a lambda has no name to show: 0 is DrawArc, 18 is
  // OnDocumentStart and 29 is VisitBrush.
  for (size_t i = 0; i < hooks.size(); ++i) EXPECT_EQ(hooks[i](node), 0) << i;
}

// A node that fails one hook answers that code for it and 0 for the others.
TEST(PeripheralHooks, AnOverridingNodeAnswersItsOwnResult) {
  struct Node : MPeripheralHooks {
    // The override keyword ties this to the signature of the base: if the parameter type changed
    // there, the test would stop compiling instead of quietly adding an unrelated method.
    int16_t DrawRaster(GRasterGraphic*) override { return 401; }
  } node;
  EXPECT_EQ(node.DrawRaster(nullptr), 401);
  // A rectangle is a drawing hook like the raster one, so a 0 here shows that the defaults do not
  // pass calls on to each other.
  EXPECT_EQ(node.DrawRectangle(nullptr), 0);
}

}  // namespace
