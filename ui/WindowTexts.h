// The texts the window's run of one file and its run over several files both show.
#pragma once

namespace kalvero {

// The application's title, which every box of the window bears too.
inline constexpr const char* ApplicationTitle = "Kalvero 2000";

// Asked before a run replaces an existing file.
inline constexpr const char* OverwriteQuestion =
    "Datei dieses Namens existiert schon. Überschreiben?";

} // namespace kalvero
