#pragma once
// The codec that writes named stores in the compact settings form instead of the object persistence,
// when the printer model asks for it. The OS services own one when the library provides it.
#include "core/object.h"

class GValueInStream;
class GValueOutStream;

class GCompactSettingsCodec {
 public:
  virtual ~GCompactSettingsCodec();
  // Writes the object; false when it cannot.
  virtual bool Encode(const GObject& object, GValueOutStream& s) = 0;
  // Reads an object back; an empty pointer when the bytes do not hold one.
  virtual GCountedPtr Decode(GValueInStream& s) = 0;
};
