// Keeps the process's memory, which holds the password, its tables and plain text, to itself.
#pragma once

namespace kalvero {

// Makes this process undumpable and its core files empty, before any secret is read: a crash
// writes no core file, and other processes of the same user can neither attach to it nor read
// its memory. Its own /proc/self stays usable. Called first thing in each program's main.
void KeepMemoryPrivate() noexcept;

} // namespace kalvero
