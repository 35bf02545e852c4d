/*
 * Opens URLs and new mails through the desktop, and supplies sort keys and shared action texts.
 * openBrowser() and openEmailComposer() both go through the local openUrl(), which reports a
 * failure in the log and, given a parent widget, in a message box before it returns false.
 */
#include "guiutility/guiutility.h"

#include "dialogs/dialogrunner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMessageBox>

namespace {
Q_LOGGING_CATEGORY(lcGuiUtility, "gui.utility", QtInfoMsg)

QString tr(const char *text)
{
    // Free functions have no QObject tr() of their own, so the translation context is named here.
    return QCoreApplication::translate("utility", text);
}

bool openUrl(const QUrl &url, QWidget *errorWidgetParent, const QString &title, const QString &text)
{
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    if (errorWidgetParent) {
        // The user has read it before the caller goes on.
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, errorWidgetParent);
        HVX::DialogRunner::exec(&box);
    }
    qCWarning(lcGuiUtility) << "QDesktopServices::openUrl failed for" << url;
    return false;
}
}

namespace HVX::Utility {

// Priority 2 with "Alpha" gives 200 - 97 = 103 and with "Beta" 200 - 98 = 102. Case is ignored,
// and an empty name subtracts nothing, which puts it above the named entries of the same priority.
qint64 prioritySortKey(uint32_t priority, const QString &displayName)
{
    const qint64 first = displayName.isEmpty() ? 0 : displayName.at(0).toLower().unicode();
    // In 64 bits: a key of priority 0 must not wrap above one of priority 1.
    return static_cast<qint64>(priority) * 100 - first;
}

bool openBrowser(const QUrl &url, QWidget *errorWidgetParent)
{
    return openUrl(url, errorWidgetParent, tr("Could not open browser"),
        tr("There was an error when launching the browser to go to URL %1. Maybe no default browser is configured?").arg(url.toString()));
}

bool openEmailComposer(const QString &subject, const QString &body, QWidget *errorWidgetParent)
{
    QUrl url(QStringLiteral("mailto:"));
    // The query takes "%" as the start of an escape: a literal one must reach the mail program as written.
    const auto literal = [](QString text) { return text.replace(QLatin1Char('%'), QLatin1String("%25")); };
    QUrlQuery query;
    // With the escaping above, a subject "a%20b" travels as "a%2520b" and arrives unchanged rather
    // than as "a b".
    query.setQueryItems({{QStringLiteral("subject"), literal(subject)}, {QStringLiteral("body"), literal(body)}});
    url.setQuery(query);
    return openUrl(url, errorWidgetParent, tr("Could not open email client"),
        tr("There was an error when launching the email client to create a new message. Maybe no default email client is configured?"));
}

QString freeUpSpaceActionText()
{
    return tr("Free up local space");
}

QString makeAvailableLocallyActionText()
{
    return tr("Make always available locally");
}

}
