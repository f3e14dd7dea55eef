#pragma once
// Questions that the DEVMODE and the printer environment ask of the model's media list and form-to-tray
// database, kept apart so that their callers need not see the media classes.
#include <cstdint>

class GObject;

// The full size in dots of the media with that id at the rotation and resolution, from a media pool;
// 0 when the list is not a media pool or holds no such media.
int MediaSizeInList(GObject* mediaList, int16_t mediaId, int32_t rotation, int16_t xRes, int16_t yRes,
                    int32_t* width, int32_t* height);

// 1 when the object is a form-to-tray database with assignments.
int HasFormTrayAssignments(GObject* database);

// 1 when the form-to-tray database assigns the form (its position in the spooler's form list) to a tray.
int IsFormAssignedToTray(GObject* database, int16_t form);
