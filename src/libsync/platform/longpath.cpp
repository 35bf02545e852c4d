/*
 * Converts between path text and native paths, and renders native paths for display. Text goes
 * through `longPath` and then `toNative`; `fromNative` leads back. On Linux that way back can lose
 * bytes, which `survivesDecoding` detects and `displayForm` avoids by decoding sequence by
 * sequence.
 */
#include "platform/longpath.h"

#include <QtCore/QFile>

namespace HVX::PlatformLayer::LongPath {

namespace {
    const QString prefix = QStringLiteral("\\\\?\\");

#ifndef Q_OS_WIN
    // The length of the well-formed UTF-8 sequence at pos (overlong forms and surrogates are not), 0 for none.
    size_t utf8SequenceLength(const std::string &bytes, size_t pos)
    {
        // Positions past the end read as 0, which no continuation range accepts, so a truncated
        // sequence is rejected without separate length checks: E2 82 AC gives 3, E2 82 alone gives
        // 0.
        const auto byte = [&](size_t i) { return pos + i < bytes.size() ? static_cast<unsigned char>(bytes[pos + i]) : 0u; };
        const auto inRange = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
        const unsigned lead = byte(0);
        if (lead < 0x80) {
            return 1;
        }
        unsigned low = 0x80;
        unsigned high = 0xBF;
        size_t length = 0;
        if (inRange(lead, 0xC2, 0xDF)) {
            length = 2;
        } else if (inRange(lead, 0xE0, 0xEF)) {
            length = 3;
            // E0 and F0 need a higher second byte to rule out overlong forms, ED a lower one to
            // rule out surrogates, and F4 a lower one to stay within U+10FFFF.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (inRange(lead, 0xF0, 0xF4)) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 0;
        }
        if (!inRange(byte(1), low, high)) {
            return 0;
        }
        for (size_t i = 2; i < length; ++i) {
            if (!inRange(byte(i), 0x80, 0xBF)) {
                return 0;
            }
        }
        return length;
    }
#endif
}

// "C:/a" becomes "\\?\C:\a", and a bare "C:" gets its root backslash first and becomes "\\?\C:\".
QString windowsLongPath(const QString &path)
{
    if (path.isEmpty()) {
        return path;
    }
    QString out = path;
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (out.size() == 2 && out.at(1) == QLatin1Char(':')) {
        out.append(QLatin1Char('\\'));
    }
    // Network paths and paths that already carry the prefix both start this way and pass
    // unchanged, so a second call adds nothing.
    if (out.startsWith(QLatin1String("\\\\"))) {
        return out;
    }
    if (out.startsWith(QLatin1Char('\\'))) {
        // The path's own leading backslash completes the prefix.
        return QStringLiteral("\\\\?") + out;
    }
    return prefix + out;
}

QString windowsFromLongPath(const QString &nativePath)
{
    QString out = nativePath;
    if (out.size() > 3 && out.startsWith(prefix)) {
        out.remove(0, prefix.size());
    }
    out.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return out;
}

QString longPath(const QString &path)
{
#ifdef Q_OS_WIN
    return windowsLongPath(path);
#else
    return path;
#endif
}

std::filesystem::path toNative(const QString &longPath)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(longPath.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(longPath).toStdString());
#endif
}

QString fromNative(const std::filesystem::path &path)
{
#ifdef Q_OS_WIN
    return windowsFromLongPath(QString::fromStdWString(path.native()));
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// Decodes and encodes again, then compares: a lone byte FF turns into U+FFFD, which encodes as EF
// BF BD, so the answer is false. Text from such a path must not be used to open it.
bool survivesDecoding(const std::filesystem::path &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path)
    return true;
#else
    const QByteArray bytes = QByteArray::fromStdString(path.native());
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
#endif
}

QString displayForm(const std::filesystem::path &path)
{
#ifdef Q_OS_WIN
    return fromNative(path);
#else
    const std::string &bytes = path.native();
    QString out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t length = utf8SequenceLength(bytes, pos);
        if (length == 0) {
            // Only one byte is consumed, so decoding picks up again at the very next one: E2 82
            // followed by "a" shows as \xE2\x82a. A name may contain such text literally, so the
            // result cannot be turned back into a path.
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[pos]), 2, 16, QLatin1Char('0')).toUpper();
            ++pos;
        } else {
            out += QString::fromUtf8(bytes.data() + pos, static_cast<qsizetype>(length));
            pos += length;
        }
    }
    return out;
#endif
}

}
