#pragma once

#include "theme/theme.h"

namespace HVX {

// The branded theme of this edition: its colours and the wizard logo.
class HVX_SYNC_EXPORT VeltaroTheme : public Theme
{
    Q_OBJECT

public:
    VeltaroTheme();

    QColor wizardHeaderTitleColor() const override;
    QColor wizardHeaderBackgroundColor() const override;
    QmlButtonColor primaryButtonColor() const override;
    QmlButtonColor secondaryButtonColor() const override;
    QIcon wizardHeaderLogo() const override;
};

}
