// The three standard descriptors at a program's start.
#pragma once

namespace kalvero {

// A standard stream closed at start (`>&-`) is held by a descriptor that reads and writes
// nothing, so that no file the program opens takes its number: "-" then fails as not open
// instead of meeting the input, and no message meant for standard error lands in an output.
// Call first thing in main.
void HoldClosedStandardStreams() noexcept;

} // namespace kalvero
