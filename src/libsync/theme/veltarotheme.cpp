#include "theme/veltarotheme.h"

namespace HVX {

VeltaroTheme::VeltaroTheme() = default;

QColor VeltaroTheme::wizardHeaderTitleColor() const
{
    return Qt::white;
}

QColor VeltaroTheme::wizardHeaderBackgroundColor() const
{
    return QColor(QStringLiteral("#123D22"));
}

QmlButtonColor VeltaroTheme::primaryButtonColor() const
{
    return {QColor(QStringLiteral("#6AB773")), QColor(QStringLiteral("#0F2E1A")), QColor(QStringLiteral("#DADADA"))};
}

QmlButtonColor VeltaroTheme::secondaryButtonColor() const
{
    return {QColor(QStringLiteral("#3F9D5C")), QColor(QStringLiteral("#FFFFFF")), QColor(QStringLiteral("#B0B0B0"))};
}

QIcon VeltaroTheme::wizardHeaderLogo() const
{
    return themeUniversalIcon(QStringLiteral("wizard_logo"));
}

}
