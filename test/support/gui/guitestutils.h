#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

class QAbstractButton;
class QAction;
class QMenu;

namespace HVX::Test {

// Makes every warning of the current test function fail it, except the offscreen platform's own notes on
// shown windows. Call it in init() of a GUI test: a QML warning is a fault of the view.
void failOnUnexpectedWarnings();

// Clicks a button with the mouse where a user would: on the indicator of a check box or radio button, which
// the middle of a wide one is not, and in the middle of any other button.
void click(QAbstractButton *button);

// The action of the menu with exactly that text; null when it has none.
QAction *menuAction(const QMenu *menu, const QString &text);

// The child widget of that object name; null, after a warning that fails the test, when there is none.
template <typename T>
T *child(const QObject *parent, const char *name)
{
    auto *widget = parent->findChild<T *>(QLatin1String(name));
    if (!widget) {
        qWarning("no child %s", name);
    }
    return widget;
}

// A configuration folder and a registry of their own for one test function, for the time this object lives.
class ScratchSettings
{
public:
    ScratchSettings();
    bool isValid() const { return _valid; }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    bool _valid = false;
};

}
