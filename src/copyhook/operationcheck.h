#pragma once

#include "copyhookglobal.h"

namespace HVX::CopyHook {

class Registry;
class ShellCalls;

// Explorer's question about one folder: IdYes lets the operation go on, IdNo skips the folder. Copies pass at
// once; a rename, move or deletion of a protected folder is refused with an explanation, and a future
// project dragged under its own name into the projects folder of its account is offered for publishing.
// Source and destination are normalised by trimTrailingSeparators.
HVX_COPYHOOK_EXPORT int checkOperation(Window window, unsigned operation, const Text &source, const Text &destination,
    Registry &registry, ShellCalls &shell);

// CopyCallback: normalises both paths (a null path counts as empty) and decides. Nothing escapes: a failure
// that leaves no decision lets the operation go on, as a missing list does.
HVX_COPYHOOK_EXPORT int copyCallback(Window window, unsigned operation, const char16_t *source, const char16_t *destination,
    Registry &registry, ShellCalls &shell) noexcept;

}
