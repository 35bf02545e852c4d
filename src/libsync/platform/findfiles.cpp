/*
 * Finds the stored spelling of a path's last component, by asking for the entry itself or by
 * scanning its parent folder.
 */
#include "platform/findfiles.h"

#include "common/utility/utility.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace HVX::PlatformLayer::FindFiles {

QStringList findByName(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty()) {
        return {};
    }
    if (!Utility::fsCasePreserving()) {
        // `exists` follows links and denies a dangling one, so `isSymLink` is asked too.
        return info.exists() || info.isSymLink() ? QStringList{name} : QStringList{};
    }
    QStringList found;
    const auto entries = QDir(info.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const auto &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            // Searching "a.txt" among "A.txt" and "a.txt" gives "a.txt", "A.txt".
            if (entry == name) {
                found.prepend(entry);
            } else {
                found.append(entry);
            }
        }
    }
    return found;
}

}
