/*
 * Feeds hand-built WebDAV listings to a parser and checks its return value, its signals and the
 * sizes it collects. The small helpers nest: prop makes a propstat, response wraps one or more of
 * them with an href, and multistatus wraps the responses and declares the namespaces. The parse
 * table pairs each document with the expected results, and parse() records the signals in the
 * order they come. A good document gives one signal per listed entry, then the folders, then the
 * finish; a bad one gives no signal and leaves the sizes alone.
 */
#include "networkjobs/webdav/lscolxmlparser.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace HVX;

namespace {
// Bound to the prefix v by multistatus(), next to d for DAV:.
const QByteArray ns = QByteArrayLiteral("http://veltaro.eu/ns");

// Joining the results of two calls gives one response with two propstats, as the "last accepted
// propstat wins" row does.
QByteArray prop(const QByteArray &content, const QByteArray &status = "HTTP/1.1 200 OK")
{
    return "<d:propstat><d:prop>" + content + "</d:prop><d:status>" + status + "</d:status></d:propstat>";
}

// The href goes in unchanged, so a row must pass it already percent-escaped and free of characters
// that XML reserves.
QByteArray response(const QByteArray &href, const QByteArray &propstats)
{
    return "<d:response><d:href>" + href + "</d:href>" + propstats + "</d:response>";
}

QByteArray multistatus(const QByteArray &responses)
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:v=\"" + ns + "\">" + responses + "</d:multistatus>";
}

// One listed resource as "href key=value,key=value" with the keys in order.
QString describe(const QString &href, const QMap<QString, QString> &properties)
{
    // QMap iterates by ascending key, so the text is the same on each run: getetag, resourcetype,
    // size. An empty map leaves the trailing space, as in "/p/x ".
    QStringList parts;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        parts.append(it.key() + QLatin1Char('=') + it.value());
    }
    return href + QLatin1Char(' ') + parts.join(QLatin1Char(','));
}
}

class TestLsColXMLParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In rows that expect failure the folders and sizes columns are not compared, because parse()
    // returns before reaching them; the empty listing is.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expectedPath");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("sizes");

        const QByteArray folder = "<d:resourcetype><d:collection/></d:resourcetype>";

        // The listed href loses its trailing slash, while the folder list and the size key keep
        // it. The quotes of an ETag stay, namespace prefixes vanish from the nested markup, and an
        // empty resourcetype is still reported as a key with an empty value.
        QTest::newRow("folder and file") << multistatus(response("/dav/a/b/", prop(folder + "<d:getetag>\"e1\"</d:getetag><v:size>42</v:size>"))
                                                + response("/dav/a/b/f.txt", prop("<d:resourcetype/><d:getetag>e2</d:getetag>")))
                                         << "/dav/a/b" << true
                                         << QStringList{"/dav/a/b getetag=\"e1\",resourcetype=<collection></collection>,size=42",
                                                "/dav/a/b/f.txt getetag=e2,resourcetype="}
                                         << QStringList{"/dav/a/b/"} << QStringList{"/dav/a/b/=42"};

        // %C3%A4 is one character in UTF-8. The plus stays because it means a space only in form
        // data, not in a path.
        QTest::newRow("percent escapes decoded, plus kept")
            << multistatus(response("/dav/a/%C3%A4+x", prop("<d:getetag>e</d:getetag>"))) << "/dav/a" << true
            << QStringList{QStringLiteral("/dav/a/\u00e4+x getetag=e")} << QStringList{} << QStringList{};

        // A refused propstat drops the properties but not the entry: /p/x is still listed, with
        // nothing in its map.
        QTest::newRow("404 propstat gives empty map, 425 accepted")
            << multistatus(response("/p/x", prop("<d:getetag>no</d:getetag>", "HTTP/1.1 404 Not Found"))
                   + response("/p/y", prop("<d:getetag>early</d:getetag>", "HTTP/1.1 425 Too Early")))
            << "/p" << true << QStringList{"/p/x ", "/p/y getetag=early"} << QStringList{} << QStringList{};

        // The status line is matched with its protocol version, so the same code 200 under
        // HTTP/1.0 is refused.
        QTest::newRow("HTTP/1.0 200 not accepted") << multistatus(response("/p", prop("<d:getetag>e</d:getetag>", "HTTP/1.0 200 OK")))
                                                   << "/p" << true << QStringList{"/p "} << QStringList{} << QStringList{};

        // The later propstat replaces the earlier one as a whole. They are not merged, so the id
        // from the first is gone.
        QTest::newRow("last accepted propstat wins")
            << multistatus(response("/p", prop("<d:getetag>first</d:getetag><v:id>1</v:id>") + prop("<d:getetag>second</d:getetag>", "HTTP/1.1 425 Too Early")))
            << "/p" << true << QStringList{"/p getetag=second"} << QStringList{} << QStringList{};

        // Both responses pass through one parser, so the properties collected for /p/a must be
        // dropped before /p/b is read.
        QTest::newRow("refused properties do not leak into the next response")
            << multistatus(response("/p/a", prop("<v:id>x</v:id>", "HTTP/1.1 404 Not Found")) + response("/p/b", prop("<d:getetag>b</d:getetag>")))
            << "/p" << true << QStringList{"/p/a ", "/p/b getetag=b"} << QStringList{} << QStringList{};

        // Keys are local names without namespace; both elements map to "id" and the later value
        // overwrites the earlier.
        QTest::newRow("same local name in two namespaces shares a key")
            << multistatus(response("/p", prop("<d:id>dav</d:id><v:id>private</v:id>"))) << "/p" << true
            << QStringList{"/p id=private"} << QStringList{} << QStringList{};

        // The text still appears among the properties; it is only the number hash that gets no
        // entry.
        QTest::newRow("size not a number stays out of the sizes")
            << multistatus(response("/p", prop("<v:size>big</v:size>"))) << "/p" << true << QStringList{"/p size=big"}
            << QStringList{} << QStringList{};

        // The folder test looks below the direct children of resourcetype, so the wrapper element
        // does not hide the collection.
        QTest::newRow("collection nested anywhere counts")
            << multistatus(response("/p/c/", prop("<d:resourcetype><v:x><d:collection/></v:x></d:resourcetype>"))) << "/p" << true
            << QStringList{"/p/c resourcetype=<x><collection></collection></x>"} << QStringList{"/p/c/"} << QStringList{};

        // Namespace-aware XML reading normally treats an undeclared prefix as an error. Here the
        // document has to be read all the same.
        QTest::newRow("undeclared d prefix still reads")
            << QByteArray("<d:multistatus>" + response("/p", prop("<d:getetag>e</d:getetag>")) + "</d:multistatus>") << "/p" << true
            << QStringList{"/p getetag=e"} << QStringList{} << QStringList{};

        // An empty listing is a success: the folder signal comes with an empty list, followed by
        // the finish.
        QTest::newRow("no responses") << multistatus({}) << "/p" << true << QStringList{} << QStringList{} << QStringList{};

        // An href with a "." or ".." segment names no entry of any folder: that response is left out, with all it
        // says, and the rest of the listing stands.
        QTest::newRow("href climbing out with dot segments")
            << multistatus(response("/p", prop({})) + response("/p/../secret", prop({}))) << "/p" << true << QStringList{"/p "}
            << QStringList{} << QStringList{};
        // The escapes decode to "/p/../secret", so dot segments have to be looked for after
        // decoding.
        QTest::newRow("escaped dot segments") << multistatus(response("/p/%2E%2E/secret", prop({}))) << "/p" << true << QStringList{}
                                              << QStringList{} << QStringList{};
        // Carries a folder type, an ETag and a size, so an entry that should be left out would
        // show up in the listing or the folders or the sizes.
        const QByteArray oddFolder = prop(folder + "<d:getetag>odd</d:getetag><v:size>9</v:size>");
        // Six of the eight responses vanish. The longest one decodes to "/p/sub/../../escape.txt",
        // which resolves to "/escape.txt", outside the requested path; "/p/." resolves to the
        // folder itself, which is already listed by its plain href.
        QTest::newRow("dot entries between real ones")
            << multistatus(response("/p/", prop(folder + "<d:getetag>p</d:getetag>")) + response("/p/.", oddFolder) + response("/p/./", oddFolder)
                   + response("/p/..", oddFolder) + response("/p/%2e%2E/", oddFolder) + response("/p/sub%2F..%2F..%2Fescape.txt", oddFolder)
                   + response("/p/../elsewhere.txt", oddFolder) + response("/p/f.txt", prop("<d:resourcetype/>")))
            << "/p" << true << QStringList{"/p getetag=p,resourcetype=<collection></collection>", "/p/f.txt resourcetype="}
            << QStringList{"/p/"} << QStringList{};

        // Failures deliver nothing, not even the responses read before the fault.
        // Dot segments that lead below the requested path may stand for a real entry: not left out, refused.
        QTest::newRow("dot segments leading to a child") << multistatus(response("/p", prop({})) + response("/p/./x", prop({}))) << "/p" << false
                                                         << QStringList{} << QStringList{} << QStringList{};
        // Decoded this is "/p/a/../b/c", which resolves to "/p/b/c". That lies below "/p", so the
        // whole document is refused.
        QTest::newRow("escaped dot segments leading deeper")
            << multistatus(response("/p", prop({})) + response("/p/a%2F..%2Fb/c", prop({}))) << "/p" << false << QStringList{} << QStringList{}
            << QStringList{};
        // The first response is fine, yet it must not be reported. Signals may therefore go out
        // only once the whole document has been accepted.
        QTest::newRow("href outside the path") << multistatus(response("/p", prop("<d:getetag>e</d:getetag>")) + response("/other/x", prop({})))
                                               << "/p" << false << QStringList{} << QStringList{} << QStringList{};
        // "/dav/alice-evil/x" begins with "/dav/alice", but the next character is "-" and not a
        // slash. A plain prefix comparison would let it through.
        QTest::newRow("href sharing only a name prefix")
            << multistatus(response("/dav/alice", prop({})) + response("/dav/alice-evil/x", prop({}))) << "/dav/alice" << false
            << QStringList{} << QStringList{} << QStringList{};
        // The path inside the URL would fit, but an href with scheme and host is refused.
        QTest::newRow("full URL as href") << multistatus(response("http://host/p/x", prop({}))) << "/p" << false << QStringList{}
                                          << QStringList{} << QStringList{};
        // The last 20 bytes are the 16 of the closing multistatus tag and 4 of the closing
        // response tag, so the response itself is left unfinished.
        QTest::newRow("truncated") << multistatus(response("/p", prop("<v:size>3</v:size>"))).chopped(20) << "/p" << false
                                   << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("not XML") << QByteArray("{\"json\": true}") << "/p" << false << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("no multistatus element") << QByteArray("<?xml version=\"1.0\"?><d:error xmlns:d=\"DAV:\"/>") << "/p" << false
                                                << QStringList{} << QStringList{} << QStringList{};
        // The root has no namespace here. The undeclared d prefix inside is not the cause of the
        // failure, as an earlier row with that prefix succeeds.
        QTest::newRow("multistatus outside DAV:") << QByteArray("<multistatus>" + response("/p", prop({})) + "</multistatus>") << "/p" << false
                                                  << QStringList{} << QStringList{} << QStringList{};
    }

    void parse()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, expectedPath);
        QFETCH(bool, ok);
        QFETCH(QStringList, listing);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, sizes);

        LsColXMLParser parser;
        QStringList seen;
        // All three signals write into this one list, which shows their order relative to each
        // other as well as their number.
        QStringList order;
        QStringList seenFolders;
        connect(&parser, &LsColXMLParser::directoryListingIterated, this, [&](const QString &href, const QMap<QString, QString> &properties) {
            seen.append(describe(href, properties));
            order.append(QStringLiteral("item"));
        });
        connect(&parser, &LsColXMLParser::directoryListingSubfolders, this, [&](const QStringList &items) {
            seenFolders = items;
            order.append(QStringLiteral("folders"));
        });
        connect(&parser, &LsColXMLParser::finishedWithoutError, this, [&] { order.append(QStringLiteral("done")); });

        // The entry is there before parsing: a successful parse must add to the caller's hash and
        // not clear it, and a failed one must leave it at exactly this entry.
        QHash<QString, qint64> sizeHash{{QStringLiteral("/kept"), 1}};
        QCOMPARE(parser.parse(document, &sizeHash, expectedPath), ok);
        QCOMPARE(seen, listing);
        // The error text is empty exactly when the parse succeeded.
        QCOMPARE(parser.errorString().isEmpty(), ok);
        if (!ok) {
            QVERIFY(order.isEmpty());
            QCOMPARE(sizeHash.size(), 1);
            return;
        }
        QCOMPARE(seenFolders, folders);
        // Two listed entries, for example, give item, item, folders, done.
        QStringList expectedOrder(listing.size(), QStringLiteral("item"));
        expectedOrder << QStringLiteral("folders") << QStringLiteral("done");
        QCOMPARE(order, expectedOrder);
        QStringList seenSizes;
        // QHash has no defined order. The comparison holds because no row expects more than one
        // size; a row with two would need sorting first.
        for (auto it = sizeHash.cbegin(); it != sizeHash.cend(); ++it) {
            if (it.key() != QLatin1String("/kept")) {
                seenSizes.append(it.key() + QLatin1Char('=') + QString::number(it.value()));
            }
        }
        QCOMPARE(seenSizes, sizes);
    }

    // The sizes are optional: with a null hash a document that contains a size must still parse
    // successfully.
    void nullSizesHash()
    {
        LsColXMLParser parser;
        QVERIFY(parser.parse(multistatus(response("/p", prop("<v:size>7</v:size>"))), nullptr, QStringLiteral("/p")));
    }

    void hrefBelow_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("below");
        QTest::newRow("itself") << "/a/b" << "/a/b" << true;
        QTest::newRow("itself with slash") << "/a/b/" << "/a/b" << true;
        QTest::newRow("child") << "/a/b/c" << "/a/b/" << true;
        // "/a/bc" starts with "/a/b", but the match has to end at a slash or at the end of the
        // href.
        QTest::newRow("sibling with prefix name") << "/a/bc" << "/a/b" << false;
        QTest::newRow("parent") << "/a" << "/a/b" << false;
        // It would resolve to "/a/b/c", yet it is refused because of the dot segment: the function
        // does not resolve paths.
        QTest::newRow("dot segment") << "/a/b/./c" << "/a/b" << false;
        // The empty expected path does not act as a wildcard that lets a relative href through.
        QTest::newRow("relative") << "a/b" << "" << false;
        // The root already ends in a slash, so a check that simply added another one would look
        // for "//" and miss this child.
        QTest::newRow("root expected") << "/x/y" << "/" << true;
        QTest::newRow("case differs") << "/A/b" << "/a/b" << false;
    }

    void hrefBelow()
    {
        QFETCH(QString, href);
        QFETCH(QString, expected);
        QFETCH(bool, below);
        QCOMPARE(LsColXMLParser::isHrefBelow(href, expected), below);
    }
};

QTEST_GUILESS_MAIN(TestLsColXMLParser)
#include "tst_lscolxmlparser.moc"
