#include "common/pinstate/pinstate.h"

#include <QtTest/QtTest>

using namespace HVX;
using PinStateEnums::PinState;
using PinStateEnums::VfsItemAvailability;

class TestPinState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void availabilityTexts_data()
    {
        QTest::addColumn<VfsItemAvailability>("availability");
        QTest::addColumn<QString>("text");
        QTest::newRow("always local") << VfsItemAvailability::AlwaysLocal << u"Always available locally"_qs;
        QTest::newRow("all hydrated") << VfsItemAvailability::AllHydrated << u"Currently available locally"_qs;
        QTest::newRow("mixed") << VfsItemAvailability::Mixed << u"Some available online only"_qs;
        QTest::newRow("all dehydrated") << VfsItemAvailability::AllDehydrated << u"Available online only"_qs;
        QTest::newRow("online only") << VfsItemAvailability::OnlineOnly << u"Available online only"_qs;
    }

    void availabilityTexts()
    {
        QFETCH(VfsItemAvailability, availability);
        QTEST(Utility::enumToDisplayName(availability), "text");
    }

    void dataStreamOneByte_data()
    {
        QTest::addColumn<PinState>("state");
        for (auto s : {PinState::Inherited, PinState::AlwaysLocal, PinState::OnlineOnly, PinState::Unspecified, PinState::Excluded}) {
            QTest::newRow(QMetaEnum::fromType<PinState>().valueToKey(int(s))) << s;
        }
    }

    void dataStreamOneByte()
    {
        QFETCH(PinState, state);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << state;
        }
        QCOMPARE(bytes.size(), 1);
        QCOMPARE(bytes.at(0), char(state));
        QDataStream in(bytes);
        PinState read = PinState::Unspecified;
        in >> read;
        QCOMPARE(read, state);

        QByteArray availabilityBytes;
        QDataStream out(&availabilityBytes, QIODevice::WriteOnly);
        out << VfsItemAvailability::Mixed;
        QCOMPARE(availabilityBytes, QByteArray(1, char(2)));
    }

    void debugAndVariant()
    {
        QString text;
        QDebug(&text).nospace() << PinState::OnlineOnly;
        QVERIFY2(text.contains(u"OnlineOnly"_qs), qPrintable(text));
        const QVariant v = QVariant::fromValue(VfsItemAvailability::AllHydrated);
        QCOMPARE(v.value<VfsItemAvailability>(), VfsItemAvailability::AllHydrated);
        QVERIFY(QMetaType::fromName("HVX::PinStateEnums::PinState").isValid());
    }
};

QTEST_GUILESS_MAIN(TestPinState)
#include "tst_pinstate.moc"
