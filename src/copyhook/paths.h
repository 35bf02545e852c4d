#pragma once

#include "copyhookglobal.h"

namespace HVX::CopyHook {

// Trailing "\" and "/" go while the text is longer than 3 characters ("C:\" keeps its separator); then every
// "/" becomes "\".
HVX_COPYHOOK_EXPORT Text trimTrailingSeparators(const Text &text);
// The part after the last "\"; the whole text when there is none.
HVX_COPYHOOK_EXPORT Text leafName(const Text &path);
// The part before the last "\"; empty when there is none.
HVX_COPYHOOK_EXPORT Text parentPath(const Text &path);
// Whole texts equal by an ordinal comparison that ignores letter case, as Windows compares paths.
HVX_COPYHOOK_EXPORT bool samePath(const Text &a, const Text &b);

}
