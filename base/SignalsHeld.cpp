#include "SignalsHeld.h"

#include <pthread.h>

namespace kalvero {

// WebAssembly has no signals to hold, and its runtime has no handler to call.
#ifdef __EMSCRIPTEN__
SignalsHeld::SignalsHeld() noexcept = default;

SignalsHeld::~SignalsHeld() = default;
#else
SignalsHeld::SignalsHeld() noexcept {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
#endif

} // namespace kalvero
