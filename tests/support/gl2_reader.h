#pragma once
// Test-side reader of QX-GL/2 arguments: the numbers of a mnemonic's argument text and the polyline
// encoding of "PE" (8-bit base-64 numbers with the pen-up and absolute flags), so that tests can state the
// points a job draws rather than its bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace drvtest {

// The comma-separated numbers of an argument text ("1,2.5,-3"); an empty text gives none.
std::vector<double> Gl2Numbers(const std::string& value);

struct Gl2PolylineMove {
  bool pen_up = false;    // the "<" flag came before it
  bool absolute = false;  // the "=" flag came before it
  int32_t x = 0;
  int32_t y = 0;
};

struct Gl2Polyline {
  bool ok = true;
  std::string error;
  std::vector<Gl2PolylineMove> moves;
};

// Decodes the argument text of one "PE" (up to, not including, its ";").
Gl2Polyline Gl2DecodePolyline(const std::string& value);

}  // namespace drvtest
