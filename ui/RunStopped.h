// The user's stop of a run, thrown through the codec from the window's observer: the codec
// closes its files and discards an output not yet put in place, as after any failure.
#pragma once

namespace kalvero {

struct RunStopped {};

} // namespace kalvero
