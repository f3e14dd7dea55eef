#pragma once
// What the OS services need of a driver context: the printer whose data they read and write, and the
// printer settings of its model. The driver context derives from it.
#include <string>

class GObject;

class GDriverContextBase {
 public:
  GDriverContextBase() = default;
  GDriverContextBase(const GDriverContextBase&) = default;
  GDriverContextBase& operator=(const GDriverContextBase&) = default;
  virtual ~GDriverContextBase();
  // The name of the printer the context works for.
  virtual const std::u16string& GetPrinterName() const = 0;
  // The printer settings of the context's model, borrowed; none when the model is not loaded.
  virtual GObject* GetPrinterSettings() = 0;
};
