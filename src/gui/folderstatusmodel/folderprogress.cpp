/*
 * Turns the state of a propagation into the two texts and the percentage of a folder's row. One
 * pass over the items in progress picks the item to name and adds up the transfer rates by
 * direction; the size and file totals then give the overall text and the percentage. Nothing is
 * kept between calls.
 */
#include "folderstatusmodel/folderprogress.h"

#include "common/utility/utility.h"
#include "progress/progress.h"
#include "progress/progressinfo.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace {
// A free function has no class to name its translation context, so the context is given here; the
// texts are looked up under it.
QString tr(const char *text)
{
    return QCoreApplication::translate("FolderStatus", text);
}
}

namespace HVX {

FolderProgressTexts FolderProgressTexts::fromPropagation(const ProgressInfo &progress)
{
    FolderProgressTexts out;

    // The item the user sees: the biggest transfer in progress, else the first one, else the last finished.
    SyncFileItem current = progress._lastFinishedItem;
    // -1 means that no item was taken yet; 0 would not do, as a transfer that has just begun has
    // completed 0.
    qint64 currentCompleted = -1;
    qint64 biggestSize = 0;
    qint64 upBandwidth = 0;
    qint64 downBandwidth = 0;
    QStringList names;
    for (const auto &entry : progress._itemsInProgress) {
        const SyncFileItem &item = entry._item;
        if (currentCompleted == -1 || (ProgressInfo::isSizeDependent(item) && item._size > biggestSize)) {
            current = item;
            currentCompleted = entry._progress.completed();
            biggestSize = item._size;
        }
        const qint64 rate = progress.fileProgress(item).ratePerSecond;
        if (item._direction == SyncFileItem::Up) {
            upBandwidth += rate;
        } else {
            downBandwidth += rate;
        }
        names.append(QStringLiteral("'%1'").arg(item.localName()));
    }
    // Nothing is in progress: the last finished item is shown as complete, with its full size on
    // both sides of the "of".
    if (currentCompleted == -1) {
        currentCompleted = current._size;
    }

    const QString action = Progress::asActionString(current);
    if (ProgressInfo::isSizeDependent(current)) {
        // With a measured rate the text names all items in progress; without one it falls back to
        // the single item picked above and its sizes.
        if (upBandwidth != 0 || downBandwidth != 0) {
            out.itemText = tr("Syncing %1").arg(names.join(QStringLiteral(", ")));
            if (downBandwidth != 0) {
                out.itemText += tr(", ⬇️ %1/s").arg(Utility::octetsToString(downBandwidth));
            }
            if (upBandwidth != 0) {
                out.itemText += tr(", ⬆️ %1/s").arg(Utility::octetsToString(upBandwidth));
            }
        } else {
            out.itemText = tr("%1 %2 (%3 of %4)")
                               .arg(action, current.localName(), Utility::octetsToString(currentCompleted), Utility::octetsToString(current._size));
        }
    } else if (!action.isEmpty()) {
        out.itemText = tr("%1 %2").arg(action, current.localName());
    }

    const qint64 completedSize = progress.completedSize();
    const qint64 completedFiles = progress.completedFiles();
    const qint64 currentFile = progress.currentFile();
    // The totals never fall below what is already done: 120 bytes completed of an expected 100
    // read as 120 of 120.
    const qint64 totalSize = std::max(completedSize, progress.totalSize());
    const qint64 totalFiles = std::max(currentFile, progress.totalFiles());

    if (totalSize > 0) {
        if (progress.trustEta()) {
            // The two sizes fill %1 and %2 in one call, then each arg() takes the lowest number
            // left, so the duration must come last to land in %5 although it opens the text.
            out.overallText = tr("%5 left, %1 of %2, file %3 of %4")
                                  .arg(Utility::octetsToString(completedSize), Utility::octetsToString(totalSize))
                                  .arg(currentFile)
                                  .arg(totalFiles)
                                  .arg(Utility::durationToDescriptiveString1(static_cast<qint64>(progress.totalProgress().remainingMsecs)));
        } else {
            out.overallText = tr("%1 of %2, file %3 of %4")
                                  .arg(Utility::octetsToString(completedSize), Utility::octetsToString(totalSize))
                                  .arg(currentFile)
                                  .arg(totalFiles);
        }
    } else if (totalFiles > 0) {
        out.overallText = tr("file %1 of %2").arg(currentFile).arg(totalFiles);
    }

    if (totalFiles >= 1) {
        // Files count beside bytes, so empty files move the percentage too: 50 of 100 bytes and 1
        // of 4 files give 51 / 104, rounded to 49. The check for at least one file keeps the
        // divisor above zero.
        const double share = static_cast<double>(completedSize + completedFiles) / static_cast<double>(totalSize + totalFiles) * 100.0;
        out.overallPercent = static_cast<float>(std::clamp(std::round(share), 0.0, 100.0));
    }
    return out;
}

}
