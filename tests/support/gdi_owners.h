// Scoped owners of graphics handles for tests: a memory device context and a graphics object,
// each deleted at scope end.
#pragma once

#include "platform.h"

namespace morv_test {

// A memory device context deleted at scope end.
class Dc {
public:
    Dc() : hdc_(CreateCompatibleDC(nullptr)) {}
    ~Dc() {
        if (hdc_ != nullptr) {
            DeleteDC(hdc_);
        }
    }
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;
    HDC get() const { return hdc_; }
    operator HDC() const { return hdc_; }

private:
    HDC hdc_;
};

// A graphics object deleted at scope end (after whatever selected it has let it go).
template <class H> class Obj {
public:
    explicit Obj(H h = nullptr) : h_(h) {}
    ~Obj() {
        if (h_ != nullptr) {
            DeleteObject(h_);
        }
    }
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    H get() const { return h_; }
    operator H() const { return h_; }

private:
    H h_;
};

} // namespace morv_test
