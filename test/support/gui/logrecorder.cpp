/*
 * Hooks into Qt's process-wide message handler and copies the lines of one category into a list,
 * under a mutex because messages can come from several threads. The static handler finds its
 * recorder through one global pointer, so only one recorder may live at a time.
 */
#include "support/gui/logrecorder.h"

#include <QtCore/QMutexLocker>
#include <QtTest/QTest>

namespace HVX::Test {

namespace {
    LogRecorder *current = nullptr;
}

LogRecorder::LogRecorder(const QString &category)
    : _category(category)
{
    Q_ASSERT(!current);
    current = this;
    _previous = qInstallMessageHandler(&LogRecorder::handle);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(_previous);
    current = nullptr;
}

void LogRecorder::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    auto *self = current;
    if (!self) {
        return;
    }
    const QString category = QString::fromUtf8(context.category ? context.category : "default");
    // The dot must follow: for the category "sync", "sync.engine" is kept and "syncother" is not.
    if (category == self->_category || category.startsWith(self->_category + QLatin1Char('.'))) {
        QMutexLocker lock(&self->_mutex);
        self->_lines.append(message);
    }
    if (self->_previous) {
        self->_previous(type, context, message);
    }
}

QStringList LogRecorder::lines() const
{
    QMutexLocker lock(&_mutex);
    return _lines;
}

QStringList LogRecorder::matching(const QRegularExpression &pattern) const
{
    return lines().filter(pattern);
}

bool LogRecorder::waitFor(const QRegularExpression &pattern, std::chrono::milliseconds timeout)
{
    // Lines kept before the call count too; call clear() first to wait for a new one.
    return QTest::qWaitFor([this, &pattern] { return !matching(pattern).isEmpty(); }, static_cast<int>(timeout.count()));
}

void LogRecorder::clear()
{
    QMutexLocker lock(&_mutex);
    _lines.clear();
}

}
