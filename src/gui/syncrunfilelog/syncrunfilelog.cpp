#include "syncrunfilelog/syncrunfilelog.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/utility.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaEnum>
#include <QtCore/QTextStream>

Q_LOGGING_CATEGORY(lcSyncRunFileLog, "gui.syncrunfilelog", QtInfoMsg)

namespace {

QString timeStamp(const QDateTime &dateTime)
{
    return dateTime.isValid() ? dateTime.toUTC().toString(Qt::ISODate) : QString();
}

// The scope-qualified enumerator name; the scope, "::", the enumeration's name and the number for a value
// without one.
template <typename E>
QString enumText(QLatin1String scope, E value)
{
    const QMetaEnum metaEnum = QMetaEnum::fromType<E>();
    const auto number = static_cast<int>(value);
    if (const char *key = metaEnum.valueToKey(number)) {
        return scope + QLatin1String("::") + QLatin1String(key);
    }
    return QStringLiteral("%1::%2(%3)").arg(scope, QLatin1String(metaEnum.enumName()), QString::number(number));
}

QString durationText(const HVX::Utility::ChronoElapsedTimer &timer)
{
    QString text;
    QDebug(&text).nospace() << timer;
    return text;
}

}

namespace HVX {

SyncRunFileLog::SyncRunFileLog() = default;

SyncRunFileLog::~SyncRunFileLog() = default;

QString SyncRunFileLog::fileName()
{
    return QStringLiteral(".VeltaroSync.log");
}

QString SyncRunFileLog::rotatedSuffix()
{
    return QStringLiteral(".1");
}

bool SyncRunFileLog::isOpen() const
{
    return _out && _file->isOpen();
}

void SyncRunFileLog::writeTokens(const QStringList &tokens)
{
    // Each token, an empty one too, is followed by one blank.
    for (const QString &token : tokens) {
        *_out << token << ' ';
    }
}

void SyncRunFileLog::start(const QString &folderPath)
{
    const QString path = folderPath + fileName();
    bool isNew = !QFileInfo::exists(path);
    if (!isNew && QFileInfo(path).size() > MaxLogSize) {
        const QString rotated = path + rotatedSuffix();
        QFile::remove(rotated);
        QFile::rename(path, rotated);
        isNew = true;
    }

    // The stream goes before the file it wrote to.
    _out.reset();
    _file = std::make_unique<QFile>(path);
    if (!_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        // The run's lines are lost; the run goes on.
        qCWarning(lcSyncRunFileLog) << "Cannot open" << path << _file->errorString();
        return;
    }
    _out = std::make_unique<QTextStream>(_file.get());
    _out->setEncoding(QStringConverter::Utf8);

    if (isNew) {
        *_out << "Log for:" << folderPath << Qt::endl;
        *_out << "# timestamp | duration | file | instruction | dir | modtime | etag | size | fileId | status | errorString | http result code | "
                 "other size | other modtime | X-Request-ID"
              << Qt::endl;
        FileSystem::setFileHidden(path, true);
    }

    _totalDuration.reset();
    _lapDuration.reset();
    *_out << "#=#=#=# Syncrun started " << timeStamp(QDateTime::currentDateTimeUtc()) << Qt::endl;
}

void SyncRunFileLog::logItem(const SyncFileItem &item)
{
    if (!isOpen() || item._direction == SyncFileItem::None || item.instruction() == CSyncEnums::CSYNC_INSTRUCTION_IGNORE) {
        return;
    }
    const QString file = item.instruction() == CSyncEnums::CSYNC_INSTRUCTION_RENAME ? item.localName() + QLatin1String(" -> ") + item._renameTarget
                                                                                     : item.destination();
    const QLatin1String itemScope("HVX::SyncFileItem");
    const QStringList tokens = {
        timeStamp(Utility::parseRFC1123Date(QString::fromUtf8(item._responseTimeStamp))),
        QStringLiteral("|"),
        file,
        QStringLiteral("|"),
        enumText(QLatin1String("CSyncEnums"), item.instruction()),
        QStringLiteral("|"),
        enumText(itemScope, item._direction),
        QStringLiteral("|"),
        QStringLiteral("|"),
        QString::number(item._modtime),
        QStringLiteral("|"),
        item._etag,
        QStringLiteral("|"),
        QString::number(item._size),
        QStringLiteral("|"),
        QString::fromUtf8(item._fileId),
        QStringLiteral("|"),
        enumText(itemScope, item._status),
        QStringLiteral("|"),
        item._errorString,
        QStringLiteral("|"),
        QString::number(item._httpErrorCode),
        QStringLiteral("|"),
        QString::number(item._previousSize),
        QStringLiteral("|"),
        QString::number(item._previousModtime),
        QStringLiteral("|"),
        QString::fromUtf8(item._requestId),
        QStringLiteral("|"),
    };
    writeTokens(tokens);
    // No flush: item lines reach the file with the buffer or at the finish.
    *_out << '\n';
}

void SyncRunFileLog::finish()
{
    if (!isOpen()) {
        return;
    }
    const QStringList tokens = {QStringLiteral("#=#=#=# Syncrun finished"), timeStamp(QDateTime::currentDateTimeUtc()), QStringLiteral("(last step:"),
        durationText(_lapDuration), QStringLiteral(", total:"), durationText(_totalDuration), QStringLiteral(")")};
    writeTokens(tokens);
    *_out << Qt::endl;
    _out->flush();
    _file->close();
}

}
