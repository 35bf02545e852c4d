#include "common/filesystembase/filesystembase.h"
#include "platform/files.h"
#include "propagator/download/disksyncqueue.h"

#include "support/testutils.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using Kind = DiskSyncQueue::Kind;

class TestDiskSyncQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    QString file(int i) { return Test::writeFile(_dir.path(), QStringLiteral("f%1.bin").arg(i), QByteArray(100 + i, 'x')); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_dir.isValid()); }

    // Requests of one pass of the event loop go to the disk together; each requester hears of its own.
    void oneBatchPerPass()
    {
        DiskSyncQueue queue;
        QSignalSpy written(&queue, &DiskSyncQueue::batchWritten);
        QStringList answered;
        QMap<QString, QString> errors;
        for (int i = 0; i < 20; ++i) {
            const QString path = file(i);
            queue.flush(path, Kind::FileData, this, [&, path](const QString &error) {
                answered << path;
                errors[path] = error;
            });
        }
        queue.flush(_dir.path(), Kind::Folder, this, [&](const QString &error) {
            answered << _dir.path();
            errors[_dir.path()] = error;
        });
        const QString missing = _dir.filePath(QStringLiteral("missing.bin"));
        queue.flush(missing, Kind::FileData, this, [&](const QString &error) {
            answered << missing;
            errors[missing] = error;
        });
        QVERIFY(answered.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 22, 10000);
        QCOMPARE(queue.batchCount(), 1);
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toStringList().size(), 21);
        QCOMPARE(written.at(0).at(1).toStringList(), QStringList{_dir.path()});
        for (auto it = errors.cbegin(); it != errors.cend(); ++it) {
            QCOMPARE(it.value().isEmpty(), it.key() != missing);
        }
    }

    // What is asked for while a batch is on its way, here by the requesters of that batch, waits for the next.
    void requestsDuringABatchWaitForTheNext()
    {
        DiskSyncQueue queue;
        int second = 0;
        for (int i = 0; i < 5; ++i) {
            queue.flush(file(i), Kind::FileData, this, [&](const QString &) {
                queue.flush(_dir.path(), Kind::Folder, this, [&](const QString &error) {
                    QVERIFY(error.isEmpty());
                    ++second;
                });
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(second, 5, 10000);
        QCOMPARE(queue.batchCount(), 2);
    }

    // A small file handed over whole is created on the worker with its content and the hidden mark, after
    // its requester was asked, at the start of the batch, to get ready for it.
    void writesNewHiddenFiles()
    {
        const QString path = _dir.filePath(QStringLiteral("new.bin"));
        const QString elsewhere = _dir.filePath(QStringLiteral("gone/new.bin"));
        DiskSyncQueue queue;
        QSignalSpy written(&queue, &DiskSyncQueue::batchWritten);
        QStringList events;
        queue.writeHidden(path, "content", this, [&] { events << (QFileInfo::exists(path) ? "before, exists" : "before"); },
            [&](const QString &error) { events << (error.isEmpty() ? "written" : "failed"); });
        queue.writeHidden(elsewhere, "x", this, {}, [&](const QString &error) { events << (error.isEmpty() ? "written elsewhere" : "failed elsewhere"); });
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 10000);
        QCOMPARE(events, (QStringList{QStringLiteral("before"), QStringLiteral("written"), QStringLiteral("failed elsewhere")}));
        QCOMPARE(Test::readFile(path), QByteArray("content"));
        QVERIFY(*PlatformLayer::Files::attributes(FileSystem::toFilesystemPath(path)) & PlatformLayer::Files::Attribute::Hidden);
        QCOMPARE(written.at(0).at(0).toStringList(), (QStringList{path, elsewhere}));
    }

    void goneRequesterIsNotCalled()
    {
        DiskSyncQueue queue;
        bool called = false;
        bool otherCalled = false;
        auto context = std::make_unique<QObject>();
        queue.flush(file(1), Kind::FileData, context.get(), [&](const QString &) { called = true; });
        queue.flush(file(2), Kind::FileData, this, [&](const QString &) { otherCalled = true; });
        context.reset();
        QTRY_VERIFY_WITH_TIMEOUT(otherCalled, 10000);
        QVERIFY(!called);
    }

    // A queue that goes away with a batch on the disk waits for it and calls nobody.
    void destroyedDuringABatch()
    {
        bool called = false;
        {
            DiskSyncQueue queue;
            for (int i = 0; i < 50; ++i) {
                queue.flush(file(i), Kind::FileData, this, [&](const QString &) { called = true; });
            }
            QTest::qWait(0);
        }
        QTest::qWait(50);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestDiskSyncQueue)
#include "tst_disksyncqueue.moc"
