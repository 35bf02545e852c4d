/*
 * Turns a file name pattern into a path expression and stores it with the case rule of the file
 * system.
 */
#include "syncoptions/syncoptions.h"

#include "common/utility/utility.h"

namespace HVX {

SyncOptions::SyncOptions(QSharedPointer<Vfs> vfs)
    : _vfs(std::move(vfs))
{
}

void SyncOptions::setFilePattern(const QString &pattern)
{
    // The prefix ties the match to a segment start: "b.txt" matches "a/b.txt" but not "a/xb.txt".
    setPathPattern(QStringLiteral("(^|/|\\\\)") + pattern + QLatin1Char('$'));
}

void SyncOptions::setPathPattern(const QString &pattern)
{
    _fileRegex.setPatternOptions(Utility::fsCasePreserving() ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    _fileRegex.setPattern(pattern);
}

}
