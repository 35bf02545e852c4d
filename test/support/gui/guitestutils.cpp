/*
 * Helpers for widget tests: a warning filter, a menu search by text, a mouse click aimed by the
 * kind of button, and settings locations in a temporary folder.
 */
#include "support/gui/guitestutils.h"

#include "configfile/configfile.h"
#include "platform/registry.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>

namespace HVX::Test {

void failOnUnexpectedWarnings()
{
    // The negative lookahead lets two messages pass, the one ending in propagateSizeHints() and
    // the one ending in raise(); with anything more after the brackets they fail the test too.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support (propagateSizeHints|raise)\\(\\)$)")));
}

QAction *menuAction(const QMenu *menu, const QString &text)
{
    for (auto *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

void click(QAbstractButton *button)
{
    QPoint where = button->rect().center();
    QStyleOptionButton option;
    // The style works out where the indicator lies from this option, so it needs the button's
    // present size, direction and state.
    option.initFrom(button);
    if (qobject_cast<QCheckBox *>(button)) {
        where = button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button).center();
    } else if (qobject_cast<QRadioButton *>(button)) {
        where = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button).center();
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
}

ScratchSettings::ScratchSettings()
{
    _valid = _dir.isValid() && ConfigFile::setConfDir(_dir.filePath(QStringLiteral("config")));
    PlatformLayer::Registry::setDirectory(_dir.filePath(QStringLiteral("registry")));
}

}
