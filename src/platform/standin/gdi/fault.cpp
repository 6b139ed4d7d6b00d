// The last-error code and the test-only fault seam.
#include "gdi/internal.h"
#include "standin_fault.h"

#include <string>
#include <unordered_map>

namespace standin {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct Armed {
    unsigned remaining; // calls until the failure; 1 = the next call fails
    DWORD error;
};

std::unordered_map<std::string, Armed>& TheFaults() {
    static std::unordered_map<std::string, Armed> faults;
    return faults;
}

} // namespace

// The start-up step of the kernel operations (kernel.cpp) that holds closed standard descriptors
// on /dev/null. Every operation reaches this file, so referring to it here links that step into
// any program that uses the stand-in, even one that calls no kernel operation.
void StandardDescriptorsAtStartUp();
namespace {
[[maybe_unused]] __attribute__((used)) void (*const linkStartUp)() = &StandardDescriptorsAtStartUp;
} // namespace

void SetError(DWORD code) {
    lastError = code;
}

bool Faulted(const char* operation) {
    auto& faults = TheFaults();
    if (faults.empty()) {
        return false;
    }
    auto it = faults.find(operation);
    if (it == faults.end()) {
        return false;
    }
    if (--it->second.remaining > 0) {
        return false;
    }
    lastError = it->second.error;
    faults.erase(it);
    return true;
}

} // namespace standin

extern "C" {

DWORD GetLastError(void) {
    return standin::lastError;
}
void SetLastError(DWORD dwErrCode) {
    standin::lastError = dwErrCode;
}

void StandinFailCall(const char* operation, unsigned nth, DWORD error) {
    if (operation == nullptr || nth == 0) {
        return;
    }
    standin::TheFaults()[operation] = standin::Armed{nth, error};
}

void StandinClearFaults(void) {
    standin::TheFaults().clear();
}

} // extern "C"
