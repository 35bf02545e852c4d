#pragma once

namespace HVX {

// Compares the client version that last wrote the configuration with the running one: false, after telling the
// user, when a newer major version wrote it; otherwise true, after a backup and the running version were stored
// when the two differ.
bool checkSettingsVersion();

// The modal notice that the settings come from a newer version; the application quits after it.
void showNewerSettingsDialog();

}
