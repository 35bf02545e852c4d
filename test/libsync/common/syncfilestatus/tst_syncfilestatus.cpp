/*
 * Checks a status made of a tag and a shared flag, and the word it gives for the socket API. The
 * two parts are set independently, and the word is derived from both: the tag picks the base, the
 * flag adds "+SWM" to it except for StatusNone. Debug output and the trip through QVariant must
 * carry both parts as well.
 */
#include "common/syncfilestatus/syncfilestatus.h"

#include <QtCore/QVariant>
#include <QtTest/QTest>

using namespace HVX;
using Tag = SyncFileStatus::SyncFileStatusTag;

class TestSyncFileStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void words_data()
    {
        QTest::addColumn<Tag>("tag");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sharedWord");

        // A status of none has no shared form, so the flag changes shared() but not the word.
        QTest::newRow("none") << SyncFileStatus::StatusNone << QStringLiteral("NOP") << QStringLiteral("NOP");
        QTest::newRow("sync") << SyncFileStatus::StatusSync << QStringLiteral("SYNC") << QStringLiteral("SYNC+SWM");
        QTest::newRow("warning") << SyncFileStatus::StatusWarning << QStringLiteral("IGNORE") << QStringLiteral("IGNORE+SWM");
        // Warning and excluded give the same word, so the tag can't be told from the word alone.
        QTest::newRow("excluded") << SyncFileStatus::StatusExcluded << QStringLiteral("IGNORE") << QStringLiteral("IGNORE+SWM");
        QTest::newRow("up to date") << SyncFileStatus::StatusUpToDate << QStringLiteral("OK") << QStringLiteral("OK+SWM");
        QTest::newRow("error") << SyncFileStatus::StatusError << QStringLiteral("ERROR") << QStringLiteral("ERROR+SWM");
    }
    void words()
    {
        QFETCH(Tag, tag);
        QFETCH(QString, word);
        QFETCH(QString, sharedWord);

        SyncFileStatus status(tag);
        QCOMPARE(status.tag(), tag);
        QVERIFY(!status.shared());
        QCOMPARE(status.toSocketAPIString(), word);
        status.setShared(true);
        QVERIFY(status.shared());
        QCOMPARE(status.toSocketAPIString(), sharedWord);
        // Clearing the flag brings the plain word back, so the suffix isn't stored in the status.
        status.setShared(false);
        QCOMPARE(status.toSocketAPIString(), word);
    }

    void defaultIsNone()
    {
        const SyncFileStatus status;
        QCOMPARE(status.tag(), SyncFileStatus::StatusNone);
        QVERIFY(!status.shared());
        QCOMPARE(status.toSocketAPIString(), QStringLiteral("NOP"));
    }

    void setKeepsShared()
    {
        SyncFileStatus status(SyncFileStatus::StatusSync);
        status.setShared(true);
        // Changing the tag must leave the flag alone: SYNC+SWM becomes OK+SWM, not OK.
        status.set(SyncFileStatus::StatusUpToDate);
        QCOMPARE(status.tag(), SyncFileStatus::StatusUpToDate);
        QVERIFY(status.shared());
        QCOMPARE(status.toSocketAPIString(), QStringLiteral("OK+SWM"));
    }

    void debugOutput()
    {
        SyncFileStatus status(SyncFileStatus::StatusError);
        status.setShared(true);
        QString text;
        QDebug(&text) << status << "next";
        // The blank before "next" shows that printing a status leaves the stream's automatic
        // spacing on.
        QCOMPARE(text, QStringLiteral("HVX::SyncFileStatus(shared=true, tag=HVX::SyncFileStatus::StatusError) next "));
    }

    void travelsInVariants()
    {
        SyncFileStatus status(SyncFileStatus::StatusExcluded);
        status.setShared(true);
        const auto copy = QVariant::fromValue(status).value<SyncFileStatus>();
        QCOMPARE(copy.tag(), SyncFileStatus::StatusExcluded);
        QVERIFY(copy.shared());
    }
};

QTEST_GUILESS_MAIN(TestSyncFileStatus)
#include "tst_syncfilestatus.moc"
