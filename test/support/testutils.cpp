#include "support/testutils.h"

#include <QtCore/QFile>

namespace HVX::Test {

QString sourceDir()
{
    return qEnvironmentVariable("HVX_SOURCE_DIR", QStringLiteral(HVX_TEST_SOURCE_DIR));
}

QByteArray readFixture(const QString &relativePath)
{
    QFile f(sourceDir() + QStringLiteral("/test/") + relativePath);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

QString writeFile(const QString &folder, const QString &name, const QByteArray &content)
{
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        return {};
    }
    return f.fileName();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}
