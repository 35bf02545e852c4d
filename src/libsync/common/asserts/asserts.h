/*
 * Provides condition checks that differ in what follows a failure: the ASSERT macros log and
 * continue, HV_ENSURE logs and hands the condition back for use in an if, and the ENFORCE macros
 * end the process. Each macro evaluates its condition exactly once and in every build type, so a
 * condition may have side effects. The text of the failed expression goes into the log line
 * together with the file, line and function of the caller.
 */
#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QMessageLogger>

// Reports of broken assumptions. The critical ones log and go on; the fatal ones end the process
// (through the logger's handler, which writes the crash log first, when it is installed).

#define HV_ASSERT(cond)                                                                                              \
    do {                                                                                                             \
        if (!(cond)) {                                                                                               \
            QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC)                               \
                .critical("ASSERT: \"%s\" in file %s, line %d %s", #cond, __FILE__, __LINE__, Q_FUNC_INFO);          \
        }                                                                                                            \
    } while (false)

// The message is evaluated only when the condition fails, so building a costly text does not slow
// the normal path. qUtf8Printable() points into a temporary that lives until the end of the full
// expression, which covers the critical() call. The do/while wrapper makes the macro a single
// statement, so it can stand unbraced before an else.
#define HV_ASSERT_X(cond, message)                                                                                   \
    do {                                                                                                             \
        if (!(cond)) {                                                                                               \
            QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC)                               \
                .critical("ASSERT: \"%s\" in file %s, line %d %s with message: %s", #cond, __FILE__, __LINE__,       \
                    Q_FUNC_INFO, qUtf8Printable(QString(message)));                                                  \
        }                                                                                                            \
    } while (false)

// An expression: logs when the condition is false and yields the condition, so the caller can take its fallback.
inline bool __HV_ENSURE(bool condition, const char *cond, const char *file, int line, const char *info)
{
    // The QT_MESSAGELOG macros expand inside this function, so the log context refers to this
    // place. The caller's place is known only through the file, line and info arguments.
    if (!condition) {
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC)
            .critical("ENSURE: \"%s\" in file %s, line %d %s", cond, file, line, info);
    }
    return condition;
}

// The cast lets pointers and types with an explicit operator bool be checked. The expression text,
// file, line and function have to be captured here in the macro, because inside the function they
// would describe the function itself.
#define HV_ENSURE(cond) __HV_ENSURE(static_cast<bool>(cond), #cond, __FILE__, __LINE__, Q_FUNC_INFO)

// For conditions that the following code cannot do without: fatal() does not return, so everything
// after the macro may rely on the condition. ComputeChecksum::start() checks its pointers this way
// before it uses them.
#define HV_ENFORCE(cond)                                                                                             \
    do {                                                                                                             \
        if (!(cond)) {                                                                                               \
            QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC)                               \
                .fatal("ENFORCE: \"%s\" in file %s, line %d %s", #cond, __FILE__, __LINE__, Q_FUNC_INFO);            \
        }                                                                                                            \
    } while (false)

// The message expression runs only on failure, right before the process ends.
#define HV_ENFORCE_X(cond, message)                                                                                  \
    do {                                                                                                             \
        if (!(cond)) {                                                                                               \
            QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC)                               \
                .fatal("ENFORCE: \"%s\" in file %s, line %d %s with message: %s", #cond, __FILE__, __LINE__,         \
                    Q_FUNC_INFO, qUtf8Printable(QString(message)));                                                  \
        }                                                                                                            \
    } while (false)
