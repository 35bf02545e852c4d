/*
 * Fills placeholders in text templates, recursing into the values, and escapes outside text so
 * that it stays plain text in them. The file variant reads the text and hands it to the same
 * renderer.
 */
#include "resources/template.h"

#include "common/asserts/asserts.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

Q_LOGGING_CATEGORY(lcTemplate, "sync.resoruces.template", QtInfoMsg)

namespace {

using Values = QMap<QAnyStringView, QAnyStringView>;

const QRegularExpression &placeholderPattern()
{
    // A key is one or more characters other than braces, so "@{}" is ordinary text.
    static const QRegularExpression pattern(QStringLiteral("@\\{([^{}]+)\\}"));
    return pattern;
}

// Fills the placeholders of text, and those that the values bring in. A placeholder of a key that is being filled
// already would repeat forever; it is left as it stands.
QString fill(const QString &text, const Values &values, QStringList &filling)
{
    QString result;
    qsizetype position = 0;
    auto matches = placeholderPattern().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += QStringView(text).mid(position, match.capturedStart() - position);
        const QString key = match.captured(1);
        if (filling.contains(key)) {
            result += match.capturedView(0);
        } else {
            // The key is on the stack just while its value is filled, so it can be used again
            // later in the text. With A = "x@{B}" and B = "@{A}", the text "@{A}" becomes "x@{A}".
            filling.append(key);
            result += fill(values.value(key).toString(), values, filling);
            filling.removeLast();
        }
        position = match.capturedEnd();
    }
    result += QStringView(text).mid(position);
    return result;
}

}

namespace HVX::Resources::Template {

QString renderTemplate(QString templ, const Values &values)
{
    QStringList filling;
    return fill(templ, values, filling);
}

QString renderTemplateFromFile(const QString &filePath, const Values &values)
{
    QFile f(filePath);
    HV_ASSERT(f.open(QFile::ReadOnly));
    if (!f.isOpen()) {
        return {};
    }
    return renderTemplate(QString::fromUtf8(f.readAll()), values);
}

QString htmlEscaped(const QString &text)
{
    // The HTML escaping must come first; afterwards it would turn the "&" of "&#64;" into "&amp;".
    return text.toHtmlEscaped()
        .replace(QLatin1Char('@'), QLatin1String("&#64;"))
        .replace(QLatin1Char('{'), QLatin1String("&#123;"))
        .replace(QLatin1Char('}'), QLatin1String("&#125;"));
}

}
