/*
 * Answers size and form-to-tray questions about objects that callers hold only as GObject, by
 * casting each to its real class and giving 0 when it is none or another class.
 */
#include "runtime/mediaq.h"

#include "runtime/formtray.h"
#include "runtime/media.h"

int MediaSizeInList(GObject* mediaList, int16_t mediaId, int32_t rotation, int16_t xRes, int16_t yRes,
                    int32_t* width, int32_t* height) {
  auto* pool = dynamic_cast<GMediaPool*>(mediaList);
  // The casts below would turn a negative resolution into a large one, -1 into 65535, so it is
  // refused before the search.
  if (pool == nullptr || xRes <= 0 || yRes <= 0) return 0;
  GMedia* media = pool->FindMediaById(mediaId, rotation, static_cast<uint16_t>(xRes), static_cast<uint16_t>(yRes));
  if (media == nullptr) return 0;
  if (width != nullptr) *width = media->GetSize().width;
  if (height != nullptr) *height = media->GetSize().height;
  return 1;
}

int HasFormTrayAssignments(GObject* database) {
  auto* forms = dynamic_cast<GFormToTrayDatabase*>(database);
  return forms != nullptr && forms->HasAssignments() ? 1 : 0;
}

int IsFormAssignedToTray(GObject* database, int16_t form) {
  auto* forms = dynamic_cast<GFormToTrayDatabase*>(database);
  return forms != nullptr && forms->IsFormAssigned(form) ? 1 : 0;
}
