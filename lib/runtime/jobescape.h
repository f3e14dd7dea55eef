#pragma once
// The private job-information escapes that the user-interface library sends on an application's device
// context and the graphics library receives: their codes, and the 12-byte block of the overlay and
// manual-duplex escapes with the signature words that tell the receiver the block is ours.
#include <cstdint>

namespace jobescape {

// The base code: with a string, the calling program's file description; without input, the query of
// the job's stored-job name (answered into a 512-byte buffer).
constexpr int kBase = 809416935;
constexpr int kProgramDescription = kBase;
constexpr int kStoredJobName = kBase;
constexpr int kPortName = kBase + 1;
constexpr int kApplicationInfo = kBase + 2;
constexpr int kDomain = kBase + 4;
constexpr int kComputerName = kBase + 5;
constexpr int kOverlay = kBase + 6;
constexpr int kManualDuplex = kBase + 7;
constexpr int kUserName = kBase + 8;
constexpr int kOSInfo = kBase + 9;
constexpr int kJobUuid = kBase + 10;
constexpr int kProgramFile = kBase + 18;

// The size of the stored-job name reply buffer.
constexpr int kStoredJobNameSize = 512;
// The job UUID: 36 characters and the terminator.
constexpr int kJobUuidSize = 37;

// Signature words of the two blocks.
constexpr uint32_t kManualDuplexSignature = 0x4D445831;  // block of kManualDuplex
constexpr uint32_t kOverlaySignature = 0x4F564C32;       // block of kOverlay

// The block of kOverlay (signature, 1 before the overlay text and 0 after it, the text colour) and of
// kManualDuplex (signature, 1, 0).
struct Block {
  uint32_t signature;
  uint32_t value;
  uint32_t extra;
};
static_assert(sizeof(Block) == 12, "the escape block is 12 bytes");

}  // namespace jobescape
