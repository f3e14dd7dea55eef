#pragma once
// What a sheet printed on both sides can be: the paper types that are never turned, those only manual
// duplex turns, and the sizes the duplex unit takes. One rule, read by the sheet's duplex rule, the DEVMODE
// check and the job's sides decision, so that a job the sheet refuses two-sided never prints two-sided.
#include <cstdint>
#include <span>
#include <string_view>

class GObject;

namespace duplexunit {

// The tips beside Print on Both Sides where the Finishing page greys it for the paper's size or its type
// (strings of the user interface's resource library), which say why wherever two sides are refused.
constexpr int16_t kSizeTip = 5111;
constexpr int16_t kTypeTip = 5112;

// Paper types of which no sheet is printed on both sides, by the unit or by hand: the films, the photo
// papers and the labels (the keys the model's media-type names carry).
std::span<const std::string_view> OneSidedTypes();
bool IsOneSidedType(std::string_view type);

// Paper types the duplex unit does not take, which manual duplex turns: thick plain paper.
bool IsHandOnlyType(std::string_view type);

// Whether the printer's list of the papers its duplex unit takes (its settings' item) holds the standard
// media id; a printer without the list takes every paper in its unit.
bool ListsMedia(GObject* printer, int16_t mediaId);

// The sides, in inches, of the custom size of that media id in the settings' list of custom sizes;
// false when the list has none.
bool CustomSizeInches(GObject* settings, int16_t mediaId, double& width, double& height);

// Whether the duplex unit takes a custom size of these sides (inches, either way round): one of 7.2 to 13
// by 10.1 to 19 inches, the middle sizes its paper path turns.
bool TakesCustomSize(double width, double height);

}  // namespace duplexunit
