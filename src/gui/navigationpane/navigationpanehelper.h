#pragma once

#include "veltaroguilib.h"

#include <QtCore/QString>
#include <QtCore/QUuid>

// The accounts' entries in Explorer's navigation pane: one per-user shell folder per account with a default sync
// root. They keep no state of their own: the registry is the state.
namespace HVX::NavigationPaneHelper {

// Writes the entries of every registered account that has a default sync root, removes the program's other
// entries and hides the navigation-pane entries of the program's Cloud Files sync roots.
HVX_GUI_EXPORT void updateAccountEntries();
// Removes the entries of the older registration scheme.
HVX_GUI_EXPORT void removeLegacyCloudStorageRegistry();

// The class id of an account's entry: the same in every run ("{...}", upper-case digits).
HVX_GUI_EXPORT QString clsidForAccount(const QUuid &accountUuid);
// The key below the current user that lists the entries the program wrote.
HVX_GUI_EXPORT QString entryListKey();

}
