#pragma once
// The job values that driver extensions ask for by 16-bit value codes. A value is looked up by
// attribute id in a settings tree when one is given, else, by the class of the job's current command, in
// that command's state or in the job settings; it is converted into the extension interface's own
// numbering and written as a 16-bit value.
#include <cstdint>

#include "core/object.h"

struct GExtensionJobState;

namespace extvalue {
// Results.
constexpr int16_t kWritten = 0;
constexpr int16_t kNoData = 1;
constexpr int16_t kUnknownCode = 3;
constexpr int16_t kNotForSettings = 4;
}  // namespace extvalue

// Answers the value code into `out` from the settings tree (when given) or the job state.
int16_t GetExtensionValue(int16_t code, int16_t* out, GObject* settings, const GExtensionJobState* job);

// The conversion tables of the interface.
int16_t ExtensionPaperCode(int16_t paperId);
int16_t ExtensionMediaCode(const char* typeName);
int16_t ExtensionTrayCode(int16_t trayId);
