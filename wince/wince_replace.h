// The stand-in's own files that it writes again whole (a folder's attribute table, the PIM store),
// replaced by one routine over the host's calls, whose renames replace a file at once.
#pragma once

#include <string_view>

// Replaces the file `name` of the host folder `dirfd` by `bytes` (a new file gets the host's
// `permissions`), in these steps:
//   1. the bytes are written to `temporary` and flushed: a stop leaves the old file (and perhaps a
//      whole or torn temporary file, which no reader takes and the next replace writes over);
//   2. `temporary` is renamed over `name`: a stop leaves the old file or the new one, each whole
//      (the new one's bytes are on the disk before its name can be);
//   3. with `flushFolder`, the folder is flushed: the new file survives a power cut once it
//      returns (without, the caller's flush of the folder puts it on the disk).
// True when every step succeeded. False when one failed: before the rename the old file stands
// and the temporary one is gone; when only the folder's flush failed, the new file stands but may
// not survive a power cut.
bool wince_replaceFile(int dirfd, const char* name, const char* temporary, std::string_view bytes, int permissions,
                       bool flushFolder);
