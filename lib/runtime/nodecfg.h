#pragma once
// MChainNodeSettings: what the driver context and the printer environment read of a chain node of the
// printer model, its default state and its configuration. The chain node (GPeripheral) implements it.
class GObject;
class GState;

class MChainNodeSettings {
 public:
  virtual GState* GetDefaultState() const = 0;
  virtual GObject* GetConfiguration() const = 0;

 protected:
  ~MChainNodeSettings() = default;
};
