#pragma once
// Parts of stored objects left unread. A part stored by another version of its class is skipped (its
// fields keep their defaults), so the bytes that follow it are not known to be the end of the input.

namespace partread {

// Counts one part left unread on this thread.
void NoteUnreadPart();
// Parts left unread on this thread so far.
unsigned long UnreadParts();

}  // namespace partread
