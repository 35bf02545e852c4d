#pragma once

#include "veltaroguilib.h"

#include <QtWidgets/QDialog>

namespace HVX {

namespace Ui {
    class LogBrowser;
}

// The user's logging settings: debug logs in a temporary folder, HTTP traffic, how many old logs to keep.
// Each control writes its key and applies it to the running logger the moment it changes.
class HVX_GUI_EXPORT LogBrowser : public QDialog
{
    Q_OBJECT
public:
    explicit LogBrowser(QWidget *parent = nullptr);
    ~LogBrowser() override;

    // Applies the stored temporary-folder setting to the logger; a log file opened by a command-line option
    // is left alone.
    static void setupLoggingFromConfig();

private Q_SLOTS:
    void togglePermanentLogging(bool enabled);

private:
    Ui::LogBrowser *_ui;
};

}
