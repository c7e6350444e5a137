// What a run over several files says at its end, in every front end alike.
#pragma once

#include "BlockCoding.h"

#include <string>

namespace kalvero {

// What a file has become once coded in `direction`: "verschlüsselt" or "entschlüsselt".
std::string CodedAsText(Direction direction);

// "3 Dateien verschlüsselt, 1 übersprungen, 2 gescheitert." with `codedAs` the word for what
// the files became; a count of 0 skipped or failed is left out.
std::string SummaryText(const std::string& codedAs, int done, int skipped, int failed);

} // namespace kalvero
