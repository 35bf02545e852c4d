/*
 * Merges exclude patterns into a few regular expressions and judges paths by them, after fixed
 * rules on names that no list can lift. Patterns from list files and manual ones end up in one
 * list, and prepare() compiles it again when the list or the wildcard mode changes. A tree walk
 * asks traversalPatternMatch(), which tries the base name first and the whole path just when
 * needed; single lookups use isExcluded() or isExcludedRemote(), which match parent folders too.
 * One lock guards the rules: the public entry points take it, while the Locked variants, prepare()
 * and fullPatternMatch() rely on their caller holding it.
 */
#include "excludes/excludedfiles.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/utility.h"
#include "platform/files.h"
#include "version/version.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <array>

using namespace HVX;

namespace {

QStringView baseName(QStringView path)
{
    // Without a slash lastIndexOf() gives -1, so the view starts at 0 and covers the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Length and trailing character are tested on the last segment, forbidden characters in the whole
// path. The order decides the verdict: a conflict file with a colon in its name is reported as an
// invalid name.
CSYNC_EXCLUDE_TYPE csync_excluded_by_name(QStringView path, bool excludeConflictFiles)
{
    const QStringView name = baseName(path);
    if (name.size() > 254) {
        return CSYNC_EXCLUDE_NAME_TOO_LONG;
    }
    // A name of one character skips both tests, so a lone "." or " " is not refused here.
    if (name.size() > 1) {
        if (name.endsWith(QLatin1Char(' '))) {
            return CSYNC_EXCLUDE_TRAILING_SPACE;
        }
        if (name.endsWith(QLatin1Char('.'))) {
            return CSYNC_EXCLUDE_INVALID_NAME;
        }
    }
    if (csync_is_windows_reserved_word(name)) {
        return CSYNC_EXCLUDE_INVALID_NAME;
    }
    for (const QChar c : path) {
        if (c.unicode() < 0x20) {
            return CSYNC_EXCLUDE_INVALID_NAME;
        }
        switch (c.unicode()) {
        case '\\':
        case ':':
        case '?':
        case '*':
        case '"':
        case '>':
        case '<':
        case '|':
            return CSYNC_EXCLUDE_INVALID_NAME;
        default:
            break;
        }
    }
    if (excludeConflictFiles && Utility::isConflictFile(path)) {
        return CSYNC_EXCLUDE_CONFLICT_FILE;
    }
    return CSYNC_EXCLUDE_NONE;
}

// Reads the outcome from the named group that took part; capturedStart() gives -1 for one that did
// not. A match by the trigger group alone ends as CSYNC_EXCLUDE_NONE, so traversalPatternMatch()
// has to ask hasMatch() itself to tell it from no match.
CSYNC_EXCLUDE_TYPE verdictOf(const QRegularExpressionMatch &match)
{
    if (!match.hasMatch()) {
        return CSYNC_EXCLUDE_NONE;
    }
    if (match.capturedStart(QStringLiteral("exclude")) >= 0) {
        return CSYNC_EXCLUDE_BY_LIST;
    }
    if (match.capturedStart(QStringLiteral("excluderemove")) >= 0) {
        return CSYNC_EXCLUDE_AND_REMOVE;
    }
    return CSYNC_EXCLUDE_NONE;
}

bool isHiddenOnDisk(const QString &path)
{
    // If the attributes cannot be read, the path counts as not hidden.
    const auto attributes = PlatformLayer::Files::attributes(FileSystem::toFilesystemPath(path));
    return attributes && (*attributes & PlatformLayer::Files::Attribute::Hidden);
}

QString parentPath(QString path)
{
    // Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

// Works in one buffer: the write index o cannot overtake the read index i, since an escape of two
// bytes becomes one or stays two. Escapes of *, [ and the backslash are left alone, for
// convertToRegexpSyntax() to turn into literals.
void csync_exclude_expand_escapes(QByteArray &input)
{
    qsizetype o = 0;
    const qsizetype size = input.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = input.at(i);
        if (c == '\\' && i + 1 < size) {
            const char next = input.at(i + 1);
            char replacement = 0;
            switch (next) {
            case '"':
            case '#':
            case '\'':
            case '?':
                replacement = next;
                break;
            case 'a':
                replacement = '\a';
                break;
            case 'b':
                replacement = '\b';
                break;
            case 'f':
                replacement = '\f';
                break;
            case 'n':
                replacement = '\n';
                break;
            case 'r':
                replacement = '\r';
                break;
            case 't':
                replacement = '\t';
                break;
            case 'v':
                replacement = '\v';
                break;
            default:
                break;
            }
            if (replacement) {
                input[o++] = replacement;
            } else {
                // Unknown escapes stay, and the escaped byte is not looked at again.
                input[o++] = c;
                input[o++] = next;
            }
            // Steps over the second byte too: in \\n the two backslashes form a pair, so the n
            // stays a letter and no line break arises.
            ++i;
        } else {
            input[o++] = c;
        }
    }
    input.truncate(o);
}

bool csync_is_windows_reserved_word(QStringView filename)
{
    const qsizetype len = filename.size();
    if (len == 2 && filename.at(1) == QLatin1Char(':')) {
        const char16_t c = filename.at(0).unicode();
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            return true;
        }
    }

    // Ordered by length, which the loop needs: it stops at the first word longer than the name, so
    // a short word placed behind a longer one could be missed.
    static const std::array<QLatin1String, 23> devices = {QLatin1String("CON"), QLatin1String("PRN"), QLatin1String("AUX"),
        QLatin1String("NUL"), QLatin1String("COM1"), QLatin1String("COM2"), QLatin1String("COM3"), QLatin1String("COM4"),
        QLatin1String("COM5"), QLatin1String("COM6"), QLatin1String("COM7"), QLatin1String("COM8"), QLatin1String("COM9"),
        QLatin1String("LPT1"), QLatin1String("LPT2"), QLatin1String("LPT3"), QLatin1String("LPT4"), QLatin1String("LPT5"),
        QLatin1String("LPT6"), QLatin1String("LPT7"), QLatin1String("LPT8"), QLatin1String("LPT9"), QLatin1String("CLOCK$")};
    for (const auto &word : devices) {
        if (word.size() > len) {
            break;
        }
        // A device name is reserved alone or before a dot: "con.txt" matches, "console" does not,
        // as its fourth character is no dot.
        if (filename.startsWith(word, Qt::CaseInsensitive) && (word.size() == len || filename.at(word.size()) == QLatin1Char('.'))) {
            return true;
        }
    }

    for (const auto folder : {QLatin1String("$Recycle.Bin"), QLatin1String("System Volume Information")}) {
        if (filename.compare(folder, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

ExcludedFiles::ExcludedFiles()
    : _clientVersion(Version::version())
{
}

void ExcludedFiles::addExcludeFilePath(const QString &path)
{
    QWriteLocker lock(&_lock);
    _excludeFiles.insert(path);
}

void ExcludedFiles::addManualExclude(const QString &expr)
{
    QWriteLocker lock(&_lock);
    _manualExcludes.append(expr);
    // Kept in both lists: _allExcludes makes the pattern effective now, _manualExcludes carries it
    // through a reload, which builds _allExcludes afresh.
    _allExcludes.append(expr);
    prepare();
}

void ExcludedFiles::clearManualExcludes()
{
    QWriteLocker lock(&_lock);
    _manualExcludes.clear();
    // _allExcludes does not record where a pattern came from, so dropping the manual ones means
    // building it again from the files. The Locked variant is needed because the lock is held
    // already and is not recursive.
    reloadExcludeFilesLocked();
}

void ExcludedFiles::setExcludeConflictFiles(bool onoff)
{
    QWriteLocker lock(&_lock);
    // Read at each match and not part of the compiled expressions, so no prepare() is needed.
    _excludeConflictFiles = onoff;
}

void ExcludedFiles::setWildcardsMatchSlash(bool onoff)
{
    QWriteLocker lock(&_lock);
    _wildcardsMatchSlash = onoff;
    prepare();
}

void ExcludedFiles::setClientVersion(const QVersionNumber &version)
{
    QWriteLocker lock(&_lock);
    _clientVersion = version;
}

// False tells the caller to drop the line after the directive; a directive that cannot be parsed
// keeps it. With a client at 2.6.0, "#!version < 2.5.0" gives a positive cmp, so the test fails
// and the next line is dropped.
bool ExcludedFiles::versionDirectiveKeepNextLine(const QByteArray &directive) const
{
    if (!directive.startsWith("#!version")) {
        return true;
    }
    // Splits at each single space: a doubled space yields a fourth, empty part, and the directive
    // then has no effect.
    const QList<QByteArray> args = directive.split(' ');
    if (args.size() != 3) {
        return true;
    }
    const QByteArray &op = args.at(1);
    const QList<QByteArray> numbers = args.at(2).split('.');
    if (numbers.size() != 3) {
        return true;
    }
    const QVersionNumber version(numbers.at(0).toInt(), numbers.at(1).toInt(), numbers.at(2).toInt());
    const int cmp = QVersionNumber::compare(_clientVersion, version);
    if (op == "<=") {
        return cmp <= 0;
    }
    if (op == "<") {
        return cmp < 0;
    }
    if (op == ">") {
        return cmp > 0;
    }
    if (op == ">=") {
        return cmp >= 0;
    }
    if (op == "==") {
        return _clientVersion.segmentCount() == version.segmentCount() && cmp == 0;
    }
    return true;
}

bool ExcludedFiles::reloadExcludeFiles()
{
    QWriteLocker lock(&_lock);
    return reloadExcludeFilesLocked();
}

bool ExcludedFiles::reloadExcludeFilesLocked()
{
    // The old patterns go first, so those of a file that cannot be opened now are absent until a
    // later reload succeeds.
    _allExcludes.clear();
    bool success = true;
    for (const QString &path : std::as_const(_excludeFiles)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            success = false;
            continue;
        }
        while (!file.atEnd()) {
            QByteArray line = file.readLine().trimmed();
            if (line.startsWith("#!version") && !versionDirectiveKeepNextLine(line)) {
                // Drops one physical line, whatever it holds; a blank line or comment right after
                // the directive uses it up. The directive itself starts with # and is passed over
                // below.
                file.readLine();
            }
            if (line.isEmpty() || line.startsWith('#')) {
                continue;
            }
            // Expanded after the comment test, so that a pattern for a name starting with # can be
            // written as \#name.
            csync_exclude_expand_escapes(line);
            _allExcludes.append(QString::fromUtf8(line));
        }
    }
    _allExcludes.append(_manualExcludes);
    prepare();
    return success;
}

// Copies ordinary characters in escaped runs and translates the wildcards between them; chunkStart
// marks where the current run began. "a*.tmp" becomes a.*\.tmp when wildcards may cross a slash,
// and a[^/]*\.tmp otherwise.
QString ExcludedFiles::convertToRegexpSyntax(const QString &exclude, bool wildcardsMatchSlash)
{
    QString regex;
    const qsizetype len = exclude.size();
    qsizetype chunkStart = 0;
    const auto flush = [&](qsizetype end) {
        regex.append(QRegularExpression::escape(exclude.mid(chunkStart, end - chunkStart)));
    };
    for (qsizetype i = 0; i < len; ++i) {
        switch (exclude.at(i).unicode()) {
        case '*':
            flush(i);
            regex.append(wildcardsMatchSlash ? QStringLiteral(".*") : QStringLiteral("[^/]*"));
            chunkStart = i + 1;
            break;
        case '?':
            flush(i);
            regex.append(wildcardsMatchSlash ? QStringLiteral(".") : QStringLiteral("[^/]"));
            chunkStart = i + 1;
            break;
        case '[': {
            flush(i);
            qsizetype close = -1;
            for (qsizetype j = i + 1; j < len; ++j) {
                // An escaped \] belongs to the set and does not close it.
                if (exclude.at(j) == QLatin1Char('\\') && j + 1 < len && exclude.at(j + 1) == QLatin1Char(']')) {
                    ++j;
                    continue;
                }
                if (exclude.at(j) == QLatin1Char(']')) {
                    close = j;
                    break;
                }
            }
            // Without a closing bracket the [ is an ordinary character, and scanning goes on right
            // behind it.
            if (close < 0) {
                regex.append(QStringLiteral("\\["));
                chunkStart = i + 1;
            } else {
                // The set is passed on unescaped, so a range such as [a-z] keeps its meaning; the
                // negation [!a] is rewritten as [^a].
                QString bracket = exclude.mid(i, close - i + 1);
                if (bracket.startsWith(QLatin1String("[!"))) {
                    bracket[1] = QLatin1Char('^');
                }
                regex.append(bracket);
                i = close;
                chunkStart = close + 1;
            }
            break;
        }
        case '\\':
            if (i == len - 1) {
                flush(i);
                regex.append(QStringLiteral("\\\\"));
                chunkStart = i + 1;
            } else {
                const QChar next = exclude.at(i + 1);
                if (next == QLatin1Char('*') || next == QLatin1Char('?') || next == QLatin1Char('[') || next == QLatin1Char('\\')) {
                    flush(i);
                    regex.append(QRegularExpression::escape(QString(next)));
                    chunkStart = i + 2;
                }
                // Otherwise both characters stay in the run of ordinary ones.
                ++i;
            }
            break;
        default:
            break;
        }
    }
    flush(len);
    return regex;
}

// Gives the base name pattern that decides whether a path pattern is worth trying. When wildcards
// can match a slash, text before one may lie in a parent folder, so just the part behind it must
// be in the base name: "foo/bar*baz" yields "*baz", which also fires for "foo/bar/x/baz".
QString ExcludedFiles::extractBnameTrigger(const QString &exclude, bool wildcardsMatchSlash)
{
    const QString pattern = exclude.mid(exclude.lastIndexOf(QLatin1Char('/')) + 1);
    if (!wildcardsMatchSlash) {
        return pattern;
    }
    const auto isWildcard = [&](qsizetype i) { return pattern.at(i) == QLatin1Char('*') || pattern.at(i) == QLatin1Char('?'); };
    qsizetype i = pattern.size() - 1;
    // Wildcards at the end are skipped first: "b*c*" gives "*c*", where stopping at the last
    // wildcard would leave a bare "*" that fires for any name.
    while (i >= 0 && isWildcard(i)) {
        --i;
    }
    while (i >= 0 && !isWildcard(i)) {
        --i;
    }
    if (i >= 0) {
        return QLatin1Char('*') + pattern.mid(i + 1);
    }
    return pattern;
}

void ExcludedFiles::prepare()
{
    // The order carries meaning: within the Name and Path blocks, remove adds 1 and dirOnly adds
    // 2. "]build/" has offset 3 and lands in NameDirRemove, "]logs/tmp/" in PathDirRemove (4 + 3).
    enum Group {
        NameAnyExclude,
        NameAnyRemove,
        NameDirExclude,
        NameDirRemove,
        PathAnyExclude,
        PathAnyRemove,
        PathDirExclude,
        PathDirRemove,
        TriggerAny,
        TriggerDir,
        GroupCount
    };
    std::array<QStringList, GroupCount> groups;

    for (QString exclude : std::as_const(_allExcludes)) {
        // Lines from the files are trimmed, so a line break in front comes from an expanded \n or
        // \r, or from a manual pattern.
        if (exclude.startsWith(QLatin1Char('\n')) || exclude.startsWith(QLatin1Char('\r'))) {
            continue;
        }
        // The final slash is a marker, not part of the path, and must go before hasSlash is worked
        // out; "build/" would otherwise count as a path pattern and match just at the sync root.
        const bool dirOnly = exclude.endsWith(QLatin1Char('/'));
        if (dirOnly) {
            exclude.chop(1);
        }
        const bool remove = exclude.startsWith(QLatin1Char(']'));
        if (remove) {
            exclude.remove(0, 1);
        }
        const bool hasSlash = exclude.contains(QLatin1Char('/'));
        const QString regex = convertToRegexpSyntax(exclude, _wildcardsMatchSlash);
        const int offset = (dirOnly ? 2 : 0) + (remove ? 1 : 0);
        if (!hasSlash) {
            groups[NameAnyExclude + offset].append(regex);
        } else {
            groups[PathAnyExclude + offset].append(regex);
            // The trigger is matched against a base name, which holds no slash, so its wildcards
            // can be translated in the simpler mode.
            const QString trigger = convertToRegexpSyntax(extractBnameTrigger(exclude, _wildcardsMatchSlash), true);
            groups[dirOnly ? TriggerDir : TriggerAny].append(trigger);
        }
    }

    QStringList g;
    for (const auto &group : groups) {
        // a^ cannot match, as nothing can precede the start of the text; an empty group would
        // match the empty string instead.
        g.append(group.isEmpty() ? QStringLiteral("a^") : group.join(QLatin1Char('|')));
    }

    // The trigger stands last, so it takes part just when no name pattern matches. All parts go
    // into one arg() call, since chained calls would take a "%1" inside a pattern for a place
    // marker.
    _nameTraversalFileRegex.setPattern(QStringLiteral("^(?P<exclude>%1)$|^(?P<excluderemove>%2)$|^(?P<trigger>%3)$")
                                           .arg(g[NameAnyExclude], g[NameAnyRemove], g[TriggerAny]));
    _nameTraversalDirRegex.setPattern(QStringLiteral("^(?P<exclude>%1|%2)$|^(?P<excluderemove>%3|%4)$|^(?P<trigger>%5|%6)$")
                                          .arg(g[NameAnyExclude], g[NameDirExclude], g[NameAnyRemove], g[NameDirRemove], g[TriggerAny], g[TriggerDir]));
    // The ending accepts the pattern as the whole path or as a leading folder: "logs/tmp" matches
    // "logs/tmp/x" but not "logs/tmpfile".
    _pathTraversalFileRegex.setPattern(
        QStringLiteral("^(?P<exclude>%1)(?:$|/)|^(?P<excluderemove>%2)(?:$|/)").arg(g[PathAnyExclude], g[PathAnyRemove]));
    _pathTraversalDirRegex.setPattern(QStringLiteral("^(?P<exclude>%1|%2)(?:$|/)|^(?P<excluderemove>%3|%4)(?:$|/)")
                                          .arg(g[PathAnyExclude], g[PathDirExclude], g[PathAnyRemove], g[PathDirRemove]));
    // A directory-only name must be followed by a slash here, which makes it a parent of the file:
    // "build/" excludes the file "src/build/a.o" but not a file "src/build".
    _fullMatchFileRegex.setPattern(QStringLiteral("(?P<exclude>^(?:%1)(?:$|/)|(?:^|/)(?:%2)(?:$|/)|(?:^|/)(?:%3)/)"
                                                  "|(?P<excluderemove>^(?:%4)(?:$|/)|(?:^|/)(?:%5)(?:$|/)|(?:^|/)(?:%6)/)")
                                       .arg(g[PathAnyExclude], g[NameAnyExclude], g[NameDirExclude], g[PathAnyRemove], g[NameAnyRemove], g[NameDirRemove]));
    _fullMatchDirRegex.setPattern(QStringLiteral("(?P<exclude>^(?:%1|%2)(?:$|/)|(?:^|/)(?:%3|%4)(?:$|/))"
                                                 "|(?P<excluderemove>^(?:%5|%6)(?:$|/)|(?:^|/)(?:%7|%8)(?:$|/))")
                                      .arg(g[PathAnyExclude], g[PathDirExclude], g[NameAnyExclude], g[NameDirExclude], g[PathAnyRemove],
                                          g[PathDirRemove], g[NameAnyRemove], g[NameDirRemove]));

    const auto options = Utility::fsCasePreserving() ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption;
    for (auto *regex : {&_nameTraversalFileRegex, &_nameTraversalDirRegex, &_pathTraversalFileRegex, &_pathTraversalDirRegex,
             &_fullMatchFileRegex, &_fullMatchDirRegex}) {
        regex->setPatternOptions(options);
        regex->optimize();
    }
}

CSYNC_EXCLUDE_TYPE ExcludedFiles::traversalPatternMatch(QStringView path, CSyncEnums::ItemType filetype) const
{
    QReadLocker lock(&_lock);
    const CSYNC_EXCLUDE_TYPE byName = csync_excluded_by_name(path, _excludeConflictFiles);
    if (byName != CSYNC_EXCLUDE_NONE || _allExcludes.isEmpty()) {
        return byName;
    }

    const bool isDir = filetype == CSyncEnums::ItemTypeDirectory;
    // One match on the short base name settles names without a hit; the path expression runs just
    // for those that fire a trigger.
    const auto nameMatch = (isDir ? _nameTraversalDirRegex : _nameTraversalFileRegex).match(baseName(path));
    if (!nameMatch.hasMatch()) {
        return CSYNC_EXCLUDE_NONE;
    }
    const CSYNC_EXCLUDE_TYPE byBaseName = verdictOf(nameMatch);
    if (byBaseName != CSYNC_EXCLUDE_NONE) {
        return byBaseName;
    }
    // Only a path pattern's trigger matched: the whole path decides.
    return verdictOf((isDir ? _pathTraversalDirRegex : _pathTraversalFileRegex).match(path));
}

// The expressions cover parent folders too, since no walk has passed them before a single lookup.
// Taking the lock again here could deadlock behind a waiting writer.
CSYNC_EXCLUDE_TYPE ExcludedFiles::fullPatternMatch(QStringView path, CSyncEnums::ItemType filetype) const
{
    const CSYNC_EXCLUDE_TYPE byName = csync_excluded_by_name(path, _excludeConflictFiles);
    if (byName != CSYNC_EXCLUDE_NONE || _allExcludes.isEmpty()) {
        return byName;
    }
    const auto &regex = filetype == CSyncEnums::ItemTypeDirectory ? _fullMatchDirRegex : _fullMatchFileRegex;
    return verdictOf(regex.match(path));
}

bool ExcludedFiles::isExcludedRemote(const QString &filePath, const QString &basePath, bool excludeHidden, CSyncEnums::ItemType filetype) const
{
    QReadLocker lock(&_lock);
    return isExcludedRemoteLocked(filePath, basePath, excludeHidden, filetype);
}

bool ExcludedFiles::isExcludedRemoteLocked(const QString &filePath, const QString &basePath, bool excludeHidden, CSyncEnums::ItemType filetype) const
{
    const auto child = FileSystem::isChildPathOf2(filePath, basePath);
    if (!(child & FileSystem::ChildResult::IsChild)) {
        return true;
    }
    if (child & FileSystem::ChildResult::IsEqual) {
        return false;
    }

    // Relies on the slash at the end of the base: with "/sync/", the path "/sync/a/b/" gives
    // "a/b/" and, after the chop, "a/b". A slash left at the end would make the base name empty,
    // and the name rules would have nothing to test.
    QStringView relative = QStringView(filePath).mid(basePath.size());
    if (relative.endsWith(QLatin1Char('/'))) {
        relative.chop(1);
    }

    if (excludeHidden) {
        // Covers each segment below the base: ".git/config" and "a/.cache/x" are both hidden,
        // while a dot folder above the base has no effect.
        if ((!relative.isEmpty() && relative.startsWith(QLatin1Char('.'))) || relative.contains(QLatin1String("/."))) {
            return true;
        }
    }
    return fullPatternMatch(relative, filetype) != CSYNC_EXCLUDE_NONE;
}

bool ExcludedFiles::isExcluded(const QString &filePath, const QString &basePath, bool excludeHidden) const
{
    QReadLocker lock(&_lock);
    return isExcludedLocked(filePath, basePath, excludeHidden);
}

bool ExcludedFiles::isExcludedLocked(const QString &filePath, const QString &basePath, bool excludeHidden) const
{
    const auto child = FileSystem::isChildPathOf2(filePath, basePath);
    if (!(child & FileSystem::ChildResult::IsChild)) {
        return true;
    }
    if (child & FileSystem::ChildResult::IsEqual) {
        return false;
    }

    const QFileInfo info(filePath);
    if (FileSystem::fileExists(filePath, info)) {
        if (excludeHidden) {
            // Climbs to the base, so a hidden folder hides its content. With base "/sync/",
            // "/sync/a/b" is followed by "/sync/a" and then "/sync", which is shorter than the
            // base and ends the loop.
            for (QString path = filePath; path.size() > basePath.size(); path = parentPath(path)) {
                if (isHiddenOnDisk(path)) {
                    return true;
                }
            }
        }
        return isExcludedRemoteLocked(filePath, basePath, excludeHidden, info.isDir() ? CSyncEnums::ItemTypeDirectory : CSyncEnums::ItemTypeFile);
    }

    // A path that is gone is judged by its nearest existing parent.
    if (excludeHidden && info.fileName().startsWith(QLatin1Char('.'))) {
        return true;
    }
    // The patterns are not tried on the missing name: if "/sync/a/x.tmp" is gone, "/sync/a"
    // decides. Each step shortens the path, so the recursion ends at an existing entry, at the
    // base or outside it.
    return isExcludedLocked(parentPath(filePath), basePath, excludeHidden);
}
