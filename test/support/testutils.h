#pragma once

#include <QtCore/QString>

namespace HVX::Test {

// The source tree, for fixtures kept next to the tests.
QString sourceDir();
// Reads a fixture file below test/; empty when it is missing.
QByteArray readFixture(const QString &relativePath);

}
