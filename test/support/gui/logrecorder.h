#pragma once

#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <chrono>

namespace HVX::Test {

// Keeps the log lines of one logging category (and its sub-categories) while it lives, for the test to look at;
// they are still handed on to the previous handler.
class LogRecorder
{
public:
    explicit LogRecorder(const QString &category);
    ~LogRecorder();

    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList lines() const;
    // The lines that match.
    QStringList matching(const QRegularExpression &pattern) const;
    // Waits until a line matches; false when none came in time.
    bool waitFor(const QRegularExpression &pattern, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QString _category;
    mutable QMutex _mutex;
    QStringList _lines;
    QtMessageHandler _previous;
};

}
