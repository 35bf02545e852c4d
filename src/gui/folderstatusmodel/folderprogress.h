#pragma once

#include "veltaroguilib.h"

#include <QtCore/QString>

namespace HVX {

class ProgressInfo;

// What a folder's row shows of a running propagation.
struct HVX_GUI_EXPORT FolderProgressTexts
{
    QString itemText;
    QString overallText;
    // Whole numbers, 0 to 100.
    float overallPercent = 0;

    // The texts and percentage of the progress of a propagating (or just finished) run.
    static FolderProgressTexts fromPropagation(const ProgressInfo &progress);
};

}
