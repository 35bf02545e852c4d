#pragma once

#include "support/testutils.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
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

}
