#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QDialog>

namespace HVX {

namespace Ui {
    class AboutDialog;
}

// The product's about text beside the application icon, and the detailed versions on a second tab. Links of
// both open in the web browser; the widgets never follow them themselves.
class HVX_GUI_EXPORT AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private:
    void openBrowser(const QString &link);
    void openBrowserFromUrl(const QUrl &url);

    Ui::AboutDialog *_ui;
};

}
