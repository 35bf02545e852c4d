// The spaces model, the browser's filter and order, and the picture provider, over an account of the test server
// with many spaces.
#include "support/gui/guitestutils.h"
#include "support/gui/spacesfixture.h"

#include "graphapi/space.h"
#include "graphapi/spacesmanager.h"
#include "quickwidget/hvquickwidget.h"
#include "spaces/spaceimageprovider.h"
#include "spaces/spacesbrowser.h"
#include "spaces/spacesmodel.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;
using namespace HVX::Spaces;

namespace {

// Works through the generic model interface, so it reads both the source model and the browser's
// sorted proxy. The list keeps row order, so comparing it with an expected list checks filter and
// order together.
QStringList names(const QAbstractItemModel *model)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) {
        out.append(model->index(row, 0).data(SpacesModel::Name).toString());
    }
    return out;
}

// Gives the first match, or -1 when no row has the name; index(-1, 0) is then invalid, so a caller
// that may miss has to check for it.
int rowOf(const QAbstractItemModel *model, const QString &name)
{
    return static_cast<int>(names(model).indexOf(name));
}

}

// All tests share one account, so the fixed counts of 10 and 11 rows hold only because cleanup()
// brings the server and the manager back to the starting list after each test.
class TestSpacesBrowser : public QObject
{
    Q_OBJECT

    Test::SpacesFixture _fixture;

    GraphApi::SpacesManager *manager() const { return _fixture.accountState->account()->spacesManager(); }

    // Lists the drives again and waits for the answer.
    bool listAgain()
    {
        // The spy has to be connected before refresh(), or a quick answer could be missed. The
        // result is false when no answer comes within ten seconds.
        QSignalSpy updated(manager(), &GraphApi::SpacesManager::updated);
        manager()->refresh();
        return updated.wait(10000);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_fixture.setUp()); }

    void init() { Test::failOnUnexpectedWarnings(); }

    void cleanup()
    {
        // Drops the spaces a test made.
        QVERIFY(_fixture.server->reset());
        // Resetting the server does not touch what the manager has already read. Without this
        // second listing the next test would still start with the added space.
        QVERIFY(listAgain());
    }

    void roles_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("expected");
        // Name and description are joined by a bare comma. The comma stays when there is no
        // description, as the next row expects with "beta,".
        QTest::newRow("accessible description") << u"Demo Project"_qs << int(SpacesModel::AccessibleDescriptionRole) << QVariant(u"Demo Project,Plans and drawings"_qs);
        QTest::newRow("accessible description without one") << u"beta"_qs << int(SpacesModel::AccessibleDescriptionRole) << QVariant(u"beta,"_qs);
        QTest::newRow("name of the personal space") << u"Personal"_qs << int(SpacesModel::Name) << QVariant(u"Personal"_qs);
        QTest::newRow("subtitle") << u"Alpha"_qs << int(SpacesModel::Subtitle) << QVariant(u"First of all"_qs);
        // A missing subtitle is a valid variant holding a null string, while an unknown role gives
        // an invalid variant. roles() tells the two apart by comparing validity first.
        QTest::newRow("no subtitle") << u"beta"_qs << int(SpacesModel::Subtitle) << QVariant(QString());
        QTest::newRow("synced") << u"Synced Project"_qs << int(SpacesModel::IsSynced) << QVariant(true);
        QTest::newRow("not synced") << u"Alpha"_qs << int(SpacesModel::IsSynced) << QVariant(false);
        QTest::newRow("disabled") << u"Archive"_qs << int(SpacesModel::Enabled) << QVariant(false);
        QTest::newRow("enabled") << u"Alpha"_qs << int(SpacesModel::Enabled) << QVariant(true);
        // The value is a weight times 100 minus the code of the lower-cased first character: 10000
        // - 112 = 9888 here, and 5000 - 115 = 4885 for Shares. Lower-case Latin letters span only
        // 97 to 122, so they cannot bridge a whole step of 100.
        QTest::newRow("personal priority") << u"Personal"_qs << int(SpacesModel::Priority) << QVariant(qint64(100 * 100 - 'p'));
        QTest::newRow("shares priority") << u"Shares"_qs << int(SpacesModel::Priority) << QVariant(qint64(50 * 100 - 's'));
        // With weight 0 only the letter counts. 'A' is 65 but the expected value is -97, which
        // proves the lower-casing; a name starting with 'b' would give -98, so earlier letters
        // have the larger number.
        QTest::newRow("lower-cased first character") << u"Alpha"_qs << int(SpacesModel::Priority) << QVariant(qint64(-'a'));
        QTest::newRow("unknown role") << u"Alpha"_qs << int(Qt::UserRole + 100) << QVariant();
        // Nothing is offered under the usual display role, so a plain item view would show empty
        // rows; users of the model have to ask for its own roles.
        QTest::newRow("display role") << u"Alpha"_qs << int(Qt::DisplayRole) << QVariant();
    }

    void roles()
    {
        QFETCH(QString, space);
        QFETCH(int, role);
        QFETCH(QVariant, expected);
        SpacesModel model;
        model.setSpacesManager(manager());
        // The row is found by name, so this test does not depend on the model's order. It can be
        // looked up at once because the manager has already listed its spaces and the model takes
        // them over without waiting.
        const int row = rowOf(&model, space);
        QVERIFY(row >= 0);
        const QVariant value = model.index(row, 0).data(role);
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(value, expected);
        }
    }

    void flatModelWithFourRoleNames()
    {
        SpacesModel model;
        QCOMPARE(model.rowCount(), 0);
        model.setSpacesManager(manager());
        QCOMPARE(model.rowCount(), 10);
        // A flat model has to report no children for a valid parent, or tree-aware users would
        // descend into its rows.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        const auto roleNames = model.roleNames();
        // QML reaches roles by these names only, so a fifth name or a renamed one changes what
        // delegates can see.
        QCOMPARE(roleNames.size(), 4);
        QCOMPARE(roleNames.value(Qt::AccessibleDescriptionRole), "accessibleDescription");
        QCOMPARE(roleNames.value(SpacesModel::Name), "name");
        QCOMPARE(roleNames.value(SpacesModel::Subtitle), "subtitle");
        QCOMPARE(roleNames.value(SpacesModel::Space), "space");

        // Asked by number, the unnamed roles answer too.
        auto *demo = _fixture.space(u"Demo Project"_qs);
        const QModelIndex index = model.index(rowOf(&model, u"Demo Project"_qs), 0);
        // Qt::UserRole is 256, so 260, 261 and 264 are offsets 4, 5 and 8. Written as plain
        // numbers, they make the test fail if the roles are renumbered.
        QCOMPARE(index.data(260).toString(), demo->drive().getWebUrl());
        QVERIFY(index.data(260).toString().startsWith(_fixture.server->url().toString()));
        QCOMPARE(index.data(261).toUrl(), demo->webdavUrl());
        QCOMPARE(index.data(264).value<GraphApi::Space *>(), demo);
        // Invalid indexes answer nothing.
        QVERIFY(!model.index(10, 0).data(SpacesModel::Name).isValid());
    }

    // Disabled and synced spaces are left out; the rest by priority, then by first character.
    void offeredInOrder()
    {
        SpacesBrowser browser;
        QCOMPARE(browser.model()->rowCount(), 0);
        browser.setAccount(_fixture.accountState->account());
        QCOMPARE(names(browser.model()), Test::SpacesFixture::offeredNames());
        QCOMPARE(browser.model(), browser.property("model").value<QSortFilterProxyModel *>());
    }

    // The manager reports after every listing; only a changed list resets the model.
    void resetOnlyForAnotherList()
    {
        SpacesModel model;
        model.setSpacesManager(manager());
        // Both spies start after setSpacesManager(), so the reset from filling the model is not
        // counted.
        QSignalSpy reset(&model, &SpacesModel::modelReset);
        QSignalSpy changed(&model, &SpacesModel::dataChanged);
        QVERIFY(listAgain());
        QCOMPARE(reset.count(), 0);
        // Every space was looked at again, one row at a time, all roles.
        QCOMPARE(changed.count(), 10);
        for (const auto &arguments : std::as_const(changed)) {
            QCOMPARE(arguments.at(0).toModelIndex(), arguments.at(1).toModelIndex());
            QVERIFY(arguments.at(2).value<QList<int>>().isEmpty());
        }

        // The new space exists only on the server until the next listing, which then finds 10 + 1
        // = 11 spaces and causes exactly one reset.
        QVERIFY(!_fixture.server->setOrdivoEntry({{"kind", "project"}, {"name", "Gamma"}}).isEmpty());
        QVERIFY(listAgain());
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 11);
    }

    // A reset forgets the chosen space; writing the same space again says nothing.
    void currentSpace()
    {
        SpacesBrowser browser;
        browser.setAccount(_fixture.accountState->account());
        QSignalSpy spy(&browser, &SpacesBrowser::currentSpaceChanged);
        auto *alpha = _fixture.space(u"Alpha"_qs);
        browser.setCurrentSpace(alpha);
        browser.setCurrentSpace(alpha);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().value<GraphApi::Space *>(), alpha);
        QCOMPARE(browser.property("currentSpace").value<GraphApi::Space *>(), alpha);

        // An unchanged list keeps the same Space objects, so the chosen pointer survives the
        // refresh.
        QVERIFY(listAgain());
        QCOMPARE(browser.currentSpace(), alpha);
        QVERIFY(!_fixture.server->setOrdivoEntry({{"kind", "project"}, {"name", "Gamma"}}).isEmpty());
        QVERIFY(listAgain());
        // Alpha is still listed, yet the choice is gone: the reset itself clears it. That is
        // signalled once, with a null space, which makes the count 2.
        QCOMPARE(browser.currentSpace(), nullptr);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.last().first().value<GraphApi::Space *>(), nullptr);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<bool>("invalidForm");
        QTest::newRow("downloaded picture") << u"Demo Project"_qs << false;
        QTest::newRow("downloaded picture, invalid form") << u"Demo Project"_qs << true;
        QTest::newRow("placeholder") << u"Alpha"_qs << false;
    }

    // The provider serves the space's own picture at the requested size, also on the engine's loading thread.
    void pictures()
    {
        QFETCH(QString, space);
        QFETCH(bool, invalidForm);
        auto *subject = _fixture.space(space);
        // The URL may still have its invalid form when the test starts. Waiting here matters
        // because the id below is cut from this URL, and the ordinary rows must not run with the
        // invalid form by accident.
        QTRY_VERIFY(subject->image()->qmlImageUrl().path().startsWith(u"/invalid"_qs) == false);
        SpaceImageProvider provider(_fixture.accountState->account());
        QCOMPARE(provider.imageType(), QQuickImageProvider::Pixmap);
        QVERIFY(provider.flags().testFlag(QQuickImageProvider::ForceAsynchronousImageLoading));

        const QString id = invalidForm ? u"invalid/%1"_qs.arg(subject->id()) : subject->image()->qmlImageUrl().toString().mid(QStringLiteral("image://space/").size());
        QVERIFY(id.endsWith(subject->id()));
        QSize size;
        // result() blocks this thread until the picture is there, so the provider must not depend
        // on this thread's event loop. It also keeps the locals captured by reference alive while
        // the lambda uses them.
        const QImage image = QtConcurrent::run([&] { return provider.requestPixmap(id, &size, QSize(40, 30)).toImage(); }).result();
        QCOMPARE(size, QSize(40, 30));
        QVERIFY(!image.isNull());
        const QImage expected = subject->image()->image().pixmap(QSize(40, 30)).toImage();
        // Each centre is computed from its own image, so the two need not have equal pixel
        // dimensions.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), expected.pixelColor(expected.width() / 2, expected.height() / 2));
    }

    void downloadedPictureIsTheServers()
    {
        auto *demo = _fixture.space(u"Demo Project"_qs);
        // The id is percent-encoded so that it stays a single path segment, whatever reserved
        // characters it contains.
        const auto reply = _fixture.server->request("GET", _fixture.server->url().resolved(QUrl(u"space-images/%1/image.png"_qs.arg(QString::fromUtf8(QUrl::toPercentEncoding(demo->id()))))),
            {}, {{"Authorization", Test::TestServer::basicAuthorization()}});
        QCOMPARE(reply.status, 200);
        const QImage served = QImage::fromData(reply.body);
        QVERIFY(!served.isNull());
        SpaceImageProvider provider(_fixture.accountState->account());
        // The download runs in the background, so the icon is polled before its pixels are
        // compared.
        QTRY_VERIFY(!provider.icon(demo->id()).isNull());
        QSize size;
        // Asking for the served size avoids scaling, so pixel (5, 5) is the same spot in both
        // images. The id is passed bare here, without a prefix.
        const QImage image = provider.requestPixmap(demo->id(), &size, served.size()).toImage();
        QCOMPARE(image.pixelColor(5, 5), served.pixelColor(5, 5));
    }

    void noPictureForUnknownIds_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("with a size") << QSize(32, 32);
        // An invalid size is what the engine passes when an Image sets no sourceSize.
        QTest::newRow("without a size") << QSize();
    }

    void noPictureForUnknownIds()
    {
        QFETCH(QSize, requested);
        SpaceImageProvider provider(_fixture.accountState->account());
        QSize size(1, 1);
        QVERIFY(provider.requestPixmap(u"etag/no-such-space"_qs, &size, requested).isNull());
        QVERIFY(provider.requestPixmap(QString(), &size, requested).isNull());
        // Without an account nothing is served.
        SpaceImageProvider none{AccountPtr()};
        QVERIFY(none.requestPixmap(_fixture.space(u"Alpha"_qs)->id(), &size, requested).isNull());
    }

    // Without an account the browser stays empty and registers no provider.
    void withoutAccount()
    {
        SpacesBrowser browser;
        browser.setAccount({});
        QCOMPARE(browser.model()->rowCount(), 0);
        auto *view = browser.findChild<QmlUtils::HVQuickWidget *>(u"quickWidget"_qs);
        QVERIFY(view);
        QVERIFY(!view->engine()->imageProvider(u"space"_qs));
        // Focus given to the browser goes on to the QML view, which keyboard use of the
        // surrounding page relies on.
        QCOMPARE(browser.focusProxy(), view);
        QCOMPARE(browser.objectName(), u"SpacesBrowser"_qs);
        QCOMPARE(browser.windowTitle(), u"Form"_qs);
        QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestSpacesBrowser)
#include "tst_spacesbrowser.moc"
