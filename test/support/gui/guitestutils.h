#pragma once

class QAbstractButton;

namespace HVX::Test {

// Makes every warning of the current test function fail it, except the offscreen platform's own notes on
// shown windows. Call it in init() of a GUI test: a QML warning is a fault of the view.
void failOnUnexpectedWarnings();

// Clicks a button with the mouse where a user would: on the indicator of a check box or radio button, which
// the middle of a wide one is not, and in the middle of any other button.
void click(QAbstractButton *button);

}
