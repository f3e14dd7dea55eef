#pragma once
// Drawing commands: the graphic base, whose state is a graphic bundle; the graphic composite that groups
// graphics (a chain node plays its children one by one); the path, a composite of pieces drawn as one
// figure; and the text composite of one text call.
#include <cstdint>
#include <memory>

#include "core/compos.h"
#include "graphics/command.h"
#include "graphics/geom.h"

class GGraphicBundle;

class GGraphic : public GCommand {
  DRV_ABSTRACT_CLASS(GGraphic, GCommand, classid::kGraphic)

 public:
  GGraphic() = default;
  // A given state is keyed 244.
  GGraphic(GGraphicBundle* bundle, const int32_t& id);
  GGraphic(const GGraphic&) = default;

  uint32_t StoreSize() const override { return GCommand::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Takes a graphic bundle only, keyed 244; any other object is dropped and the state stays.
  void SetState(GObject* state) override;

  // The bundle, or none.
  GGraphicBundle* GetBundle() const;
};

class GGraphicComposite : public GGraphic {
  DRV_PERSISTENT_CLASS(GGraphicComposite, GGraphic, classid::kGraphicComposite)

 public:
  GGraphicComposite() = default;
  GGraphicComposite(GGraphicBundle* bundle, const int32_t& id) : GGraphic(bundle, id) {}
  // The command part as every command copy; the children are shared.
  GGraphicComposite(const GGraphicComposite& other) : GGraphic(other), children_(other.children_) {}

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, equal command parts and equal children in order.
  bool Equals(const GObject* other) const override;

  // Appends a piece that TakesPiece accepts; any other object is dropped.
  void AddChild(GObject* child) override;
  GObject* RemoveChild(GObject* child) override { return children_.RemoveChild(child); }
  GObject* RemoveById(const int32_t& id) override { return children_.RemoveById(id); }
  GObject* RemoveByClassId(const ClassId& id) override { return children_.RemoveByClassId(id); }
  int ReplaceById(const int32_t& id, const GObject* r) override { return children_.ReplaceById(id, r); }
  int ReplaceByClassId(const ClassId& id, const GObject* r) override { return children_.ReplaceByClassId(id, r); }
  int Replace(const GObject* old_child, const GObject* r) override { return children_.Replace(old_child, r); }
  int ReplaceIsA(const ClassId& id, const GObject* r) override { return children_.ReplaceIsA(id, r); }
  void RemoveAll() override { children_.RemoveAll(); }
  GObject* FindById(const int32_t& id) override { return Self(children_.FindById(id)); }
  GObject* FindByClassId(const ClassId& id) override { return Self(children_.FindByClassId(id)); }
  GObject* FindEqual(const GObject* other) override { return Self(children_.FindEqual(other)); }
  GObject* FindIsA(const ClassId& id) override { return Self(children_.FindIsA(id)); }
  GObject* CollectByClassId(const ClassId& id, GObject* t) override { return children_.CollectByClassId(id, t); }
  GObject* CollectById(const int32_t& id, GObject* t) override { return children_.CollectById(id, t); }
  GObject* CollectIsA(const ClassId& id, GObject* t) override { return children_.CollectIsA(id, t); }
  MPersistentComposite* SelectById(const int32_t& id) override { return children_.SelectById(id); }
  MPersistentComposite* SelectByClassId(const ClassId& id) override { return children_.SelectByClassId(id); }
  MPersistentComposite* SelectIsA(const ClassId& id) override { return children_.SelectIsA(id); }
  MPersistentComposite* AsComposite() override { return &children_; }
  uint32_t GetCount() const override { return children_.GetCount(); }
  uint32_t GetTotalCount() const override { return children_.GetTotalCount(); }
  std::unique_ptr<GIterator> CreateIterator() override { return children_.CreateIterator(); }

  // Plays nothing: a chain node submits the children one by one.
  int16_t PlayOn(MPeripheralHooks&) override { return 0; }
  // Passes the call to every child, in order.
  void MakeSelfContained() override;

  // The children in drawing order.
  MPersistentComposite& Children() { return children_; }
  const MPersistentComposite& Children() const { return children_; }

 protected:
  // Whether the object may be a piece of the composite, appended or read back: a graphic.
  virtual bool TakesPiece(const GObject& child) const;

 private:
  // A search that answers the embedded composite answers for the graphic.
  GObject* Self(GObject* found) { return found == &children_ ? this : found; }

  MPersistentComposite children_;
};

class GPathGraphic : public GGraphicComposite {
  DRV_PERSISTENT_CLASS(GPathGraphic, GGraphicComposite, classid::kPathGraphic)

 public:
  GPathGraphic() = default;
  GPathGraphic(GGraphicBundle* bundle, const int32_t& id) : GGraphicComposite(bundle, id) {}
  GPathGraphic(const GPathGraphic&) = default;

  uint32_t StoreSize() const override { return GGraphicComposite::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and closed flag, then composite equality.
  bool Equals(const GObject* other) const override;

  // A path is submitted as one command, never piece by piece: no composite, no elements. The output
  // devices read the pieces through Children().
  MPersistentComposite* AsComposite() override { return nullptr; }
  std::unique_ptr<GIterator> CreateIterator() override { return std::make_unique<GEmptyIterator>(); }
  int16_t PlayOn(MPeripheralHooks& node) override;

  void SetClosed() { closed_ = 1; }
  int32_t IsClosed() const { return closed_; }
  // The box that encloses the shape pieces and nested paths, (0, 0, 0, 0) when there is none.
  GShortRect GetBoundingBox();

 private:
  // Widens `box` by the pieces' boxes (a nested path's box, even an empty one, counts); answers whether
  // any box was taken.
  bool AddPieceBoxes(GShortRect& box, bool have);

  int32_t closed_ = 0;
};

// The drawing of one text call: the opaque background rectangle (when the call has one), the text run,
// then the extra rectangles (underline, strikeout), each with its own bundle; the composite has none. A
// chain node submits the children one by one like any composite's; played whole, it reaches the node's
// DrawTextGraphic hook.
class GTextGraphic : public GGraphicComposite {
  DRV_PERSISTENT_CLASS(GTextGraphic, GGraphicComposite, classid::kTextGraphic)

 public:
  // No bundle, attribute id 0.
  GTextGraphic() : GGraphicComposite(nullptr, 0) {}
  // The command part as every command copy; the child list copied, the children shared.
  GTextGraphic(const GTextGraphic&) = default;

  uint32_t StoreSize() const override { return GGraphicComposite::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  int16_t PlayOn(MPeripheralHooks& node) override;

 protected:
  // A graphic, or what a chain node leaves in a piece's place as it submits the pieces one by one: a
  // no-command for a piece it keeps back, a command list for pieces it lets go together. A page held on
  // disk reads them back, so that the call plays as it played before it was held.
  bool TakesPiece(const GObject& child) const override;
};
