// Every signal held on the calling thread for a scope: none is delivered to it until the scope
// ends, and a thread started meanwhile inherits the mask.
#pragma once

#include <csignal>

namespace kalvero {

class SignalsHeld {
  public:
    SignalsHeld() noexcept;
    ~SignalsHeld(); // the mask before, with whatever came meanwhile delivered now
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
#ifndef __EMSCRIPTEN__ // WebAssembly has no signals to hold
    sigset_t previous_;
#endif
};

} // namespace kalvero
