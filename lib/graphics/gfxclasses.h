#pragma once
// The registration list of the graphics classes (colours, paints, palettes, dither matrices, graphic
// attributes, clips, the graphic bundle and the drawing graphics), in their registration order. A library
// registers it after CoreClassEntries() and SettingsClassEntries().
#include <span>

#include "core/object.h"

std::span<const GClassEntry> GraphicsClassEntries();
// The classes that only the graphics library registers, after GraphicsClassEntries(): raster paints, the
// hatch pattern, the path pieces into which it cuts the engine's paths and the text composite.
std::span<const GClassEntry> GraphicsLibraryClassEntries();
