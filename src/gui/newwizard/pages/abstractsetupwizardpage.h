#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QWidget>

namespace HVX::Wizard {

// A page of the new-account wizard: it tells the window whether its input allows going on.
class HVX_GUI_EXPORT AbstractSetupWizardPage : public QWidget
{
    Q_OBJECT
public:
    explicit AbstractSetupWizardPage(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Whether the page's input allows the Next button.
    virtual bool validateInput() const = 0;

Q_SIGNALS:
    // The window has put the page on screen.
    void pageDisplayed();
    // The input changed; the window asks validateInput again.
    void contentChanged();
    // The user asked to go on from the keyboard, as if Next had been clicked.
    void requestNext();
};

}
