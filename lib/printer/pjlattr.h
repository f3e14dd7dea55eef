#pragma once
// The pieces the PJL header and its line writers are built from, and the setting lookups they share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/object.h"

class GMedia;

namespace pjl {

inline constexpr std::string_view kUel = "\x1b%-12345X";
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kQuote = "\"";
inline constexpr std::string_view kPrefix = "@PJL ";
inline constexpr std::string_view kComment = "@PJL COMMENT ";
inline constexpr std::string_view kEnterLanguage = "@PJL ENTER LANGUAGE=";
inline constexpr std::string_view kEojName = "EOJ NAME=\"";
inline constexpr std::string_view kJobName = "JOB NAME=\"";
inline constexpr std::string_view kSet = "SET ";
inline constexpr std::string_view kJobAttr = "@PJL SET JOBATTR=";
inline constexpr std::string_view kUsage = "@PJL USAGE";
inline constexpr std::string_view kStringCodeSet = "@PJL SET STRINGCODESET=";
inline constexpr std::string_view kUtf8 = "UTF8";
inline constexpr std::string_view kPrintQuality = "@PJL SET PRINTQUALITY=";
inline constexpr std::string_view kDmInfo = "DMINFO ASCIIHEX=";

// ---- settings --------------------------------------------------------------------------------------------
// A value setting (a signed 16-bit value attribute) found by id in the tree, or nothing. A setting of
// another class counts as absent.
std::optional<int16_t> Value(GObject* tree, int32_t id);
// A text setting (narrow string attribute), or nothing.
std::optional<std::string> Text(GObject* tree, int32_t id);
// Whether a setting is there with that value; whether it is there and not 0.
inline bool Is(const std::optional<int16_t>& v, int16_t value) { return v && *v == value; }
inline bool NonZero(const std::optional<int16_t>& v) { return v && *v != 0; }
// Whether the tree holds anything with that id.
bool Has(GObject* tree, int32_t id);
// Sets a present value setting; absent stays absent.
void SetValue(GObject* tree, int32_t id, int16_t value);
// The text that a list (an association list or an attribute composite of selection strings) maps the
// number to, or nothing.
std::optional<std::string> MapNumber(GObject* list, int32_t number);
// The number an entry stands for (value attribute, boxed number or selection string), or nothing.
std::optional<int32_t> NumberOf(GObject* object);

// The last media id of the custom paper sizes (they start at 0x4000).
inline constexpr int32_t kLastCustomMediaId = 17383;

// What the header reads of the job's media.
struct MediaFacts {
  int32_t id = 0;
  int32_t rotation = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t x_resolution = 600;
  int32_t y_resolution = 600;
};
// The media setting with that id in the tree when it is a media object, or nothing.
std::optional<MediaFacts> ReadMedia(GObject* tree, int32_t id);
// A copy of the media, owned by the caller.
GObject* CopyMedia(const GMedia& media);

// ---- lines ---------------------------------------------------------------------------------------------
// "@PJL SET " + item + CR LF.
void SetLine(std::string& text, std::string_view item);
// The SET line "key" + QUOTE + value + QUOTE, the value only when printable.
void QuotedSetLine(std::string& text, std::string_view key, std::string_view value);
// A value read from the model that goes into a line unquoted: no control character may end the line
// early.
bool IsLineSafe(std::string_view value);
// The SET line for a processing pair of X, the boundary line, the face pair for k, an OUTBIN line.
void ProcessingPair(std::string& text, std::string_view x);
void BoundaryLine(std::string& text);
void FacePair(std::string& text, int32_t k);
void OutbinLine(std::string& text, std::string_view name);

}  // namespace pjl
