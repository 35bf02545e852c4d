#pragma once

#include "copyhook/copyhookglobal.h"

#include <QtCore/QString>

namespace HVX::Test {

inline CopyHook::Text toText(const QString &text)
{
    return CopyHook::Text(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<std::size_t>(text.size()));
}

inline QString fromText(const CopyHook::Text &text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}
