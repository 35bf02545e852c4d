/*
 * Looks at the names on the local disk on behalf of jobs about to write there. The two case checks
 * ask the disk anew on each call, since entries come and go during a run, while the length limit
 * belongs to the volume and is kept by folder in _nameLimits. Paths come in relative to the sync
 * root and are appended to _localDir as they are.
 */
#include "propagator/halviopropagator.h"

#include "common/asserts/asserts.h"
#include "common/utility/utility.h"
#include "platform/findfiles.h"
#include "platform/volumes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPropagator, "sync.propagator", QtInfoMsg)
}

namespace HVX {

Result<QString, bool> HalvioPropagator::localFileNameClash(const QString &relFile)
{
    HV_ASSERT(!relFile.isEmpty());
    if (!relFile.isEmpty() && Utility::fsCasePreserving()) {
        const QFileInfo fileInfo(_localDir + relFile);
        const auto found = PlatformLayer::FindFiles::findByName(fileInfo.filePath());
        // The lookup may return the name in another case. Asked for Docs/a.txt and finding A.txt,
        // the path does not end with the name found, so Docs/A.txt is returned as the clash;
        // finding a.txt, or nothing, is no clash.
        if (!found.isEmpty() && !fileInfo.filePath().endsWith(found.first(), Qt::CaseSensitive)) {
            const QString clashPath = fileInfo.path() + QLatin1Char('/') + found.first();
            qCWarning(lcPropagator) << "Detected case clash between" << fileInfo.filePath() << "and" << clashPath;
            return clashPath;
        }
    }
    return false;
}

qsizetype HalvioPropagator::nameLimitFor(const QString &relFile)
{
    const QString folder = QFileInfo(_localDir + relFile).path();
    auto it = _nameLimits.constFind(folder);
    if (it == _nameLimits.cend()) {
        it = _nameLimits.insert(folder, PlatformLayer::Volumes::maxNameBytes(folder));
    }
    return *it;
}

bool HalvioPropagator::hasCaseClashAccessibilityProblem(const QString &relFile)
{
    const auto found = PlatformLayer::FindFiles::findByName(_localDir + relFile);
    if (found.isEmpty()) {
        return false;
    }
    const QString &first = found.first();
    // This takes two entries that both exist, whatever the spelling asked for: a.txt and A.txt
    // found together are a problem, a single match is not.
    for (qsizetype i = 1; i < found.size(); ++i) {
        const QString &other = found.at(i);
        if (other != first && other.compare(first, Qt::CaseInsensitive) == 0) {
            qCWarning(lcPropagator) << "Found two filepaths that only differ in case: " << first << other;
            return true;
        }
    }
    return false;
}

}
