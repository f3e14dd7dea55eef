// The page media as the page set-up reads it. Pages carry no media object yet: no page has one.
#include "pclxl/ostrel.h"

bool ReadPageMedia(GObject*, GPageMedia&) { return false; }
