#include <QtTest/QTest>
class TestFolderPaths : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestFolderPaths)
#include "tst_folderpaths.moc"
