// The device root: the host folder that stands for the phone's storage. The registry's seed file
// lies in it, and the file family maps device paths (\Windows\..., storage cards) under it.
#pragma once

#include <cstdint>
#include <string>

namespace wince {

// The device root, without a trailing slash: the environment variable VORN_DEVICE_ROOT when it is
// set and not empty; else $XDG_DATA_HOME/vorn/device when XDG_DATA_HOME is an absolute path; else
// $HOME/.local/share/vorn/device (the home folder from the password database when HOME is
// unset); else ./vorn-device. Read afresh at every call; the folder is not created here.
std::string deviceRoot();

// The most bytes the contact store's file ("pim.vol" of the device root) may hold, as the phone's
// memory bounds its contact database: a save that would make the file larger than this, and
// larger than it is, fails (E_OUTOFMEMORY) and writes nothing; a save that does not grow it, and
// every deletion, still succeed. -1 (the start): no limit.
void pimSetStoreLimit(int64_t bytes);

}  // namespace wince
