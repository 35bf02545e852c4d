/*
 * Starts the test program again for one row, with root's capabilities dropped, and judges the row
 * by the child's exit status and its printed verdict. A test asks overridesFileModes first and
 * hands the row over when that is true.
 */
#include "support/ordinaryuser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <cerrno>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace HVX::Test {

bool overridesFileModes()
{
    // False in the child, whose bounding set has lost this capability, so a row that asks first
    // does not start a further child.
    return ::geteuid() == 0 && ::prctl(PR_CAPBSET_READ, CAP_DAC_OVERRIDE, 0, 0, 0) == 1;
}

void runRowAsOrdinaryUser()
{
    const QString function = QString::fromUtf8(QTest::currentTestFunction());
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Dropped from the bounding set, the powers are gone once the child starts the program. Only system calls
    // run here, between fork and exec.
    child.setChildProcessModifier([] {
        for (int capability = 0;; ++capability) {
            if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                // EINVAL marks the first number past the kernel's last capability and ends the
                // loop. Another error means a power was kept, so the child must not run the test.
                if (errno != EINVAL) {
                    ::_exit(125);
                }
                break;
            }
        }
    });
    child.start(QCoreApplication::applicationFilePath(), {tag.isEmpty() ? function : function + QLatin1Char(':') + tag});
    QVERIFY2(child.waitForFinished(120000), qPrintable(child.errorString()));
    const QString output = QString::fromUtf8(child.readAll());
    // The child's verdicts with their details, without its log.
    QStringList verdicts;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("FAIL!")) || line.startsWith(QLatin1String("SKIP")) || line.startsWith(QLatin1String("Totals"))
            || (line.startsWith(QLatin1String("   ")) && !verdicts.isEmpty())) {
            verdicts.append(line);
        }
    }
    const QString report = verdicts.isEmpty() ? output.right(2000) : QStringLiteral("as an ordinary user:\n") + verdicts.join(QLatin1Char('\n'));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(report));
    // Exit code 0 is not enough, since a skipped row gives it too. Function "upload" with tag
    // "big" runs as "upload:big" and must print "upload(big)" on a PASS line.
    const QRegularExpression passed(QStringLiteral("^PASS   : \\w+::%1\\(%2\\)$")
                                        .arg(QRegularExpression::escape(function), QRegularExpression::escape(tag)),
        QRegularExpression::MultilineOption);
    QVERIFY2(passed.match(output).hasMatch(), qPrintable(report));
}

}
