#include "copyhooktestutils.h"
#include "scriptedregistry.h"

#include "copyhook/protectedfolders.h"

#include <QtTest/QTest>

#include <cstring>

using namespace HVX;
using CopyHook::Registry;
using CopyHook::Text;
using Test::ScriptedRegistry;

namespace {
std::vector<unsigned char> bytesOf(const Text &text, bool withZero)
{
    std::vector<unsigned char> out((text.size() + (withZero ? 1 : 0)) * sizeof(char16_t));
    std::memcpy(out.data(), text.c_str(), out.size());
    return out;
}

ScriptedRegistry::Value text(const Text &value, bool withZero = true, Registry::ValueType type = Registry::ValueType::String)
{
    auto data = bytesOf(value, withZero);
    const auto size = static_cast<std::uint32_t>(data.size());
    return {u"item", type, std::move(data), size};
}
}

// Runs under AddressSanitizer where the compiler has it: a write past the end of a read buffer ends the test.
class TestCopyHookBuffers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A text that fills the whole data buffer without a zero of its own still gets its zero inside the buffer.
    void fullBufferWithoutZero()
    {
        const Text prefix = u"space:folder|C:\\";
        const Text value = prefix + Text(CopyHook::valueDataBytes / 2 - prefix.size(), u'p');
        QCOMPARE(value.size() * 2, std::size_t(CopyHook::valueDataBytes));
        ScriptedRegistry registry;
        registry.subkeys.push_back({u"account", {text(value, false)}});
        const auto folders = CopyHook::loadProtectedFolders(registry);
        QCOMPARE(folders.size(), 1u);
        QCOMPARE(folders[0].path.size(), value.size() - prefix.size() + 3);
    }

    void reportedSizes_data()
    {
        QTest::addColumn<int>("reportedBytes");
        QTest::addColumn<int>("pathLength");
        // "root|C:\Sync" is 12 characters; the position of the zero follows the reported size.
        QTest::newRow("whole text") << 24 << 7;
        QTest::newRow("odd byte count") << 23 << 6;
        QTest::newRow("more than the buffer") << 100000 << 7;
    }
    void reportedSizes()
    {
        QFETCH(int, reportedBytes);
        QFETCH(int, pathLength);
        auto value = text(u"root|C:\\Sync", false);
        value.reportedBytes = std::uint32_t(reportedBytes);
        ScriptedRegistry registry;
        registry.subkeys.push_back({u"account", {value}});
        const auto folders = CopyHook::loadProtectedFolders(registry);
        QCOMPARE(folders.size(), 1u);
        QCOMPARE(HVX::Test::fromText(folders[0].path), QStringLiteral("C:\\Sync").left(pathLength));
    }

    void otherTextTypes_data()
    {
        QTest::addColumn<Registry::ValueType>("type");
        QTest::newRow("expandable text") << Registry::ValueType::ExpandString;
        QTest::newRow("list of texts") << Registry::ValueType::MultiString;
        QTest::newRow("binary") << Registry::ValueType::Binary;
        QTest::newRow("none") << Registry::ValueType::None;
    }
    void otherTextTypes()
    {
        QFETCH(Registry::ValueType, type);
        ScriptedRegistry registry;
        registry.subkeys.push_back({u"account", {text(u"root|C:\\Sync", true, type), text(u"root|C:\\Other")}});
        const auto folders = CopyHook::loadProtectedFolders(registry);
        QCOMPARE(folders.size(), 1u);
        QCOMPARE(HVX::Test::fromText(folders[0].path), QStringLiteral("C:\\Other"));
    }

    // A key deleted while it is read fails at every index: the reader goes on with the next account instead of
    // asking forever.
    void failingSubkeyEnds()
    {
        ScriptedRegistry registry;
        registry.subkeys.push_back({u"gone", {text(u"root|C:\\Gone")}, true});
        registry.subkeys.push_back({u"account", {text(u"root|C:\\Sync")}});
        const auto folders = CopyHook::loadProtectedFolders(registry);
        QVERIFY2(registry.valueCalls < 10, "the reader kept asking a failing key");
        QCOMPARE(folders.size(), 1u);
        QCOMPARE(HVX::Test::fromText(folders[0].path), QStringLiteral("C:\\Sync"));
        QCOMPARE(HVX::Test::fromText(folders[0].subkey), QStringLiteral("account"));
    }
};

QTEST_GUILESS_MAIN(TestCopyHookBuffers)
#include "tst_copyhookbuffers.moc"
