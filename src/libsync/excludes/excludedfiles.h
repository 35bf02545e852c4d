#pragma once

#include "veltarosynclib.h"

#include "csyncenums/csyncenums.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QReadWriteLock>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtCore/QVersionNumber>

// The verdict of the exclude matcher; HIDDEN and SERVER_BLACKLIST are given by discovery itself.
enum CSYNC_EXCLUDE_TYPE {
    CSYNC_EXCLUDE_NONE = 0,
    CSYNC_EXCLUDE_AND_REMOVE = 1,
    CSYNC_EXCLUDE_BY_LIST = 2,
    CSYNC_EXCLUDE_INVALID_NAME = 3,
    CSYNC_EXCLUDE_TRAILING_SPACE = 4,
    CSYNC_EXCLUDE_NAME_TOO_LONG = 5,
    CSYNC_EXCLUDE_HIDDEN = 6,
    CSYNC_EXCLUDE_CONFLICT_FILE = 7,
    CSYNC_EXCLUDE_SERVER_BLACKLIST = 8,
};

// Expands the backslash escapes of one list line in place.
HVX_SYNC_EXPORT void csync_exclude_expand_escapes(QByteArray &input);

// Names that Windows reserves for devices and system folders.
HVX_SYNC_EXPORT bool csync_is_windows_reserved_word(QStringView filename);

// Decides which paths are never synchronised: the patterns of the exclude-list files and the manual ones,
// compiled into a few merged expressions, plus fixed rules on names. Safe to ask from any thread while the
// folder's thread changes or reloads the rules.
class HVX_SYNC_EXPORT ExcludedFiles : public QObject
{
    Q_OBJECT
public:
    ExcludedFiles();

    // Read at the next reload.
    void addExcludeFilePath(const QString &path);
    // Takes effect at once, without reading the list files again.
    void addManualExclude(const QString &expr);
    void clearManualExcludes();

    void setExcludeConflictFiles(bool onoff);
    void setWildcardsMatchSlash(bool onoff);
    // Evaluated against the "#!version" directives at the next reload.
    void setClientVersion(const QVersionNumber &version);

    // The verdict for an entry met while walking the tree (its parents already passed); the path is relative
    // to the sync root, without a leading "/".
    CSYNC_EXCLUDE_TYPE traversalPatternMatch(QStringView path, HVX::CSyncEnums::ItemType filetype) const;

    // Base paths end with "/"; a path outside the base counts as excluded.
    bool isExcludedRemote(const QString &filePath, const QString &basePath, bool excludeHidden, HVX::CSyncEnums::ItemType filetype) const;
    bool isExcluded(const QString &filePath, const QString &basePath, bool excludeHidden) const;

public Q_SLOTS:
    // False when a list file could not be read; the others apply all the same.
    bool reloadExcludeFiles();

private:
    friend class TestExcludedFiles;

    // The work of the public functions of the same names, with the lock held.
    bool reloadExcludeFilesLocked();
    bool isExcludedRemoteLocked(const QString &filePath, const QString &basePath, bool excludeHidden, HVX::CSyncEnums::ItemType filetype) const;
    bool isExcludedLocked(const QString &filePath, const QString &basePath, bool excludeHidden) const;

    void prepare();
    CSYNC_EXCLUDE_TYPE fullPatternMatch(QStringView path, HVX::CSyncEnums::ItemType filetype) const;
    bool versionDirectiveKeepNextLine(const QByteArray &directive) const;

    static QString convertToRegexpSyntax(const QString &exclude, bool wildcardsMatchSlash);
    static QString extractBnameTrigger(const QString &exclude, bool wildcardsMatchSlash);

    QSet<QString> _excludeFiles;
    QStringList _manualExcludes;
    QStringList _allExcludes;

    QRegularExpression _nameTraversalFileRegex;
    QRegularExpression _nameTraversalDirRegex;
    QRegularExpression _pathTraversalFileRegex;
    QRegularExpression _pathTraversalDirRegex;
    QRegularExpression _fullMatchFileRegex;
    QRegularExpression _fullMatchDirRegex;

    mutable QReadWriteLock _lock;
    bool _excludeConflictFiles = true;
    bool _wildcardsMatchSlash = true;
    QVersionNumber _clientVersion;
};
