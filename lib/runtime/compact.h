#pragma once
// The codec that writes named stores in the compact settings form instead of the object persistence,
// when the printer model asks for it. The OS services own one when the library provides it.
#include "core/object.h"

class GDriverContextBase;
class GValueInStream;
class GValueOutStream;

// The two forms of the codec: narrow (versions and attribute ids in 16 bits, the DEVMODE's settings
// blob) and wide (32 bits, the named stores and the driver upgrade).
namespace compactmode {
constexpr int kNarrow = 0;
constexpr int kWide = 1;
}  // namespace compactmode

class GCompactSettingsCodec {
 public:
  virtual ~GCompactSettingsCodec();
  // Writes the object in the mode; false when it cannot (all of it).
  virtual bool Encode(const GObject& object, GValueOutStream& s, int mode) = 0;
  // Reads an object back in the mode, guided by the model of the context's printer; an empty pointer
  // when the bytes do not hold one.
  virtual GCountedPtr Decode(GValueInStream& s, GDriverContextBase* context, int mode) = 0;
};
