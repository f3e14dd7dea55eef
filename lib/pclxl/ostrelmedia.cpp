// The page media as the page set-up reads it.
#include "pclxl/ostrel.h"
#include "runtime/media.h"

// Fills the caller's media from a GMedia attribute; null or another class returns false with no
// field written.
bool ReadPageMedia(GObject* attribute, GPageMedia& media) {
  if (attribute == nullptr || !attribute->IsKindOf(GMedia::kClassId)) return false;
  auto* m = dynamic_cast<GMedia*>(attribute);
  if (m == nullptr) return false;
  media.media = m;
  // Same object as media.media: OnPageStart gives this pointer to media_hold_ and keeps the other
  // in current_media_.
  media.object = attribute;
  media.id = m->GetId();
  media.type_name = m->GetTypeName();
  media.size = m->GetSize();
  media.x_resolution = m->GetXResolution();
  media.y_resolution = m->GetYResolution();
  return true;
}
