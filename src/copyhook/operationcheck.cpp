#include "operationcheck.h"

#include "paths.h"
#include "protectedfolders.h"
#include "publishlauncher.h"
#include "shellcalls.h"

#include <algorithm>

namespace HVX::CopyHook {

namespace {
    const Text futureKind = u"space:future";
    const Text projectsKind = u"group:projects";
    const Text caption = u"Pelmor Docs";

    bool isPublishDrag(const std::vector<ProtectedFolder> &folders, const ProtectedFolder &folder, const Text &name, const Text &destination)
    {
        if (folder.kind != futureKind) {
            return false;
        }
        const auto projects = std::find_if(folders.begin(), folders.end(),
            [&](const ProtectedFolder &f) { return f.subkey == folder.subkey && f.kind == projectsKind; });
        return projects != folders.end() && samePath(parentPath(destination), projects->path) && samePath(leafName(destination), name);
    }
}

int checkOperation(Window window, unsigned operation, const Text &source, const Text &destination, Registry &registry, ShellCalls &shell)
{
    if (operation == OperationCopy) {
        return IdYes;
    }
    const auto folders = loadProtectedFolders(registry);
    const auto folder = std::find_if(folders.begin(), folders.end(), [&](const ProtectedFolder &f) { return samePath(f.path, source); });
    if (folder == folders.end()) {
        return IdYes; // only the listed folders themselves: their content passes
    }
    const Text name = leafName(source);

    if (operation == OperationMove && isPublishDrag(folders, *folder, name, destination)) {
        const auto answer = shell.messageBox(window,
            u"Pubblicare il progetto? Diventerà visibile a tutti in Panoramica e la cartella passerà in Progetti con lo stesso numero.",
            u"Pubblicare «" + name + u"»?", BoxYesNo | BoxIconQuestion | BoxDefaultButton2);
        if (answer == IdYes) {
            launchPublish(source, registry, shell);
        }
        return IdNo; // the GUI program publishes and moves the folder itself
    }

    Text text;
    if (operation == OperationDelete) {
        text = u"«" + name + u"» non si elimina: è una cartella di Ordivo. I file e le cartelle dentro si possono eliminare come sempre.";
    } else {
        text = u"«" + name + u"» non si rinomina e non si sposta: nome e posto li decide Ordivo.";
        if (folder->kind == futureKind) {
            text += u"\n\nPer pubblicare il progetto trascina la cartella in «Progetti».";
        }
    }
    shell.messageBox(window, text, caption, BoxOk | BoxIconInformation);
    return IdNo;
}

int copyCallback(Window window, unsigned operation, const char16_t *source, const char16_t *destination, Registry &registry,
    ShellCalls &shell) noexcept
{
    try {
        const Text to = trimTrailingSeparators(destination ? Text(destination) : Text());
        const Text from = trimTrailingSeparators(source ? Text(source) : Text());
        return checkOperation(window, operation, from, to, registry, shell);
    } catch (...) {
        return IdYes;
    }
}

}
