#pragma once

namespace HVX::Test {

// Whether file modes fail to bind this process: root with its usual powers, as the tests run in CI.
bool overridesFileModes();

// Runs the current row of the running test function again in a child of this test program that has given up all
// of root's powers: file modes bind it as they bind an ordinary user who owns the files, while it keeps the user's
// session, keyring and test tree. Fails the test unless the row passes there.
void runRowAsOrdinaryUser();

}
