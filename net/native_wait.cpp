// The table through which the network port reaches the blocking-native protocol.
#include "net/native_wait.h"

const VornWaitProtocol* Vorn_waitProtocol = nullptr;
