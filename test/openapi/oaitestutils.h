#pragma once

#include "support/testutils.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtTest/QTest>

// Helpers of the model tests: JSON from text and fixtures, and one reading of a model.
namespace OaiTest {

inline QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qFatal("bad JSON in a test: %s", json);
    }
    return doc.object();
}

inline QJsonObject fixture(const char *name)
{
    const QByteArray bytes = HVX::Test::readFixture(QStringLiteral("openapi/fixtures/") + QLatin1String(name));
    if (bytes.isEmpty()) {
        qFatal("missing fixture %s", name);
    }
    return QJsonDocument::fromJson(bytes).object();
}

// What a model makes of one JSON object.
struct Reading
{
    QJsonObject written;
    bool isSet;
    bool isValid;
};

template <typename Model>
Reading read(const QJsonObject &json)
{
    Model model;
    model.fromJsonObject(json);
    // Written back through a copy: copies share the data.
    const Model copy(model);
    return {copy.asJsonObject(), copy.isSet(), copy.isValid()};
}

using Reader = Reading (*)(const QJsonObject &);

// Columns of a table of readings: which model reads the input, what it writes back and reports.
inline void addReadingColumns()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<QJsonObject>("written");
    QTest::addColumn<bool>("isSet");
    QTest::addColumn<bool>("isValid");
}

inline void checkReading(const QMap<QString, Reader> &readers)
{
    QFETCH(QString, model);
    QFETCH(QJsonObject, input);
    QVERIFY2(readers.contains(model), qPrintable(model));
    const Reading reading = readers.value(model)(input);
    QTEST(reading.written, "written");
    QTEST(reading.isSet, "isSet");
    QTEST(reading.isValid, "isValid");
}

}
