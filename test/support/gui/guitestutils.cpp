#include "support/gui/guitestutils.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

namespace HVX::Test {

void failOnUnexpectedWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support propagateSizeHints\\(\\)$)")));
}

}
