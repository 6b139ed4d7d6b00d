// Test-only fault seam of the stand-in: makes a chosen call of a named operation fail, so that
// every failure path of its callers can be driven. Only tests call these; the program never
// does, and nothing outside the process (no variable, file or argument) can arm a fault.
#pragma once

#include "platform.h"

extern "C" {

// Arms a failure: the nth call from now (1 = the next one) of `operation` (the operation's
// name, e.g. "HeapAlloc", "CreateCompatibleDC", "GetDIBits") fails as the platform would, with
// last-error code `error`. Arming the same operation again replaces the earlier arming.
void StandinFailCall(const char* operation, unsigned nth, DWORD error);
// Disarms every armed failure.
void StandinClearFaults(void);

} // extern "C"
