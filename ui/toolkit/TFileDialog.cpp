/*
 * Remembers the chosen name, so that the next Execute starts from it.
 */
#include "TFileDialog.h"

namespace kalvero {

bool TFileDialog::Execute() {
    const auto chosen = prompts_.AskFileName({kind_, title_, filter_, fileName_, initialDir_});
    if (!chosen) {
        return false;
    }
    fileName_ = *chosen;
    return true;
}

} // namespace kalvero
