#pragma once
// GSettingsCodec: the compact settings codec. It writes a settings tree in a tagged binary form (a
// lead-in of twenty 0x73 bytes, then one record per object: a type byte and the object's fields, with
// composites framed by a length and a closing zero byte) and reads it back guided by a template: a
// skeleton settings tree built from the printer model, which tells which children each composite may
// have and supplies defaults for the children missing from the data.
//
// Narrow mode writes versions and attribute ids in 16 bits (the low 16 bits of the id: a larger id does
// not survive), wide mode in 32 bits. The input is outside data: every length, count and string is bounded
// by the data, composites nest at most 64 deep, and reading never moves backwards.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/compact.h"

class GSettingsCodec : public GCompactSettingsCodec {
 public:
  // Deepest nesting of composites a decode takes.
  static constexpr int kMaxDepth = 64;

  GSettingsCodec();
  ~GSettingsCodec() override;

  bool Encode(const GObject& object, GValueOutStream& s, int mode) override;
  GCountedPtr Decode(GValueInStream& s, GDriverContextBase* context, int mode) override;
  // Drops the template, so that the next decode builds it again.
  void Reset();

  // The encoded bytes of the object (lead-in included), or none when a record failed (the bytes are then
  // those of the shortened tree).
  static bool EncodeToBytes(const GObject& object, int mode, std::vector<uint8_t>& out);
  // The object of the bytes, with the template of the context's printer.
  GCountedPtr DecodeBytes(const uint8_t* data, size_t size, GDriverContextBase* context, int mode);
  // The template of the last decode, or none.
  const GObject* GetTemplate() const { return template_.Get(); }

 private:
  // The template of the context's printer, built when there is none or the printer differs.
  void PrepareTemplate(GDriverContextBase* context);

  GCountedPtr template_;
  // What the template adds to the model's settings (the watermark entry, the working custom size): the
  // decoder never fills these in as defaults, also not inside a default copied from the template.
  std::vector<const GObject*> templateOnly_;
  std::u16string templatePrinter_;
};
