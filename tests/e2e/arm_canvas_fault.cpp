// Linked into a test build of the check runner only: makes the first canvas fail to be made, as
// if the platform were out of memory, before the runner starts. The release program has no way
// to arm a fault.
#include "standin_fault.h"

namespace {

struct ArmCanvasFault {
    ArmCanvasFault() { StandinFailCall("CreateDIBSection", 1, ERROR_NOT_ENOUGH_MEMORY); }
};

const ArmCanvasFault armCanvasFault;

} // namespace
