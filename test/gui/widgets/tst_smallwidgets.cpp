/*
 * Checks two small widgets: a message box whose picture is drawn from a font icon, and a label
 * that shortens its text to its width. The message box is checked for its constructor arguments,
 * for a sharp picture at the screen's scale, and for its button and deletion when it was given no
 * buttons. The label test takes one label through changes of size, mode and text, so each step
 * builds on the state left by the one before.
 */
#include "widgets/elidedlabel.h"
#include "widgets/fonticonmessagebox.h"

#include "dialogs/dialogrunner.h"

#include "support/gui/dialoganswerer.h"
#include "support/gui/guitestutils.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

#include <memory>

using namespace HVX;
using Resources::FontIcon;

namespace {

qreal expectedRatio()
{
    // The hidpi run scales the screen by two.
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
}

}

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Test::failOnUnexpectedWarnings();
        // The answerer is one shared instance, so what an earlier test left in it must go before
        // the next test starts.
        Test::DialogAnswerer::instance()->clear();
    }

    void messageBox()
    {
        QWidget parent;
        const FontIcon icon(FontIcon::DefaultGlyphes::Question, FontIcon::Size::Normal, QColor(Qt::darkGreen));
        const Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
        FontIconMessageBox box(icon, u"Quit"_qs, u"Are you sure?"_qs, QMessageBox::Yes | QMessageBox::No, &parent, flags);
        QCOMPARE(box.windowTitle(), u"Quit"_qs);
        QCOMPARE(box.text(), u"Are you sure?"_qs);
        QCOMPARE(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.parentWidget(), &parent);
        QVERIFY(box.windowFlags().testFlags(flags));
        QCOMPARE(box.icon(), QMessageBox::NoIcon);

        // Sharp: drawn at the device pixel ratio, at the style's size for message-box icons.
        const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        const QPixmap pixmap = box.iconPixmap();
        QCOMPARE(box.devicePixelRatio(), expectedRatio());
        QCOMPARE(pixmap.devicePixelRatio(), box.devicePixelRatio());
        // With a style size of 48 and a ratio of 2, the picture has 96 by 96 device pixels but is
        // still laid out as 48 by 48.
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), QSize(side, side));
        QCOMPARE(pixmap.size(), QSize(side, side) * box.devicePixelRatio());
        QCOMPARE(pixmap.toImage(), icon.pixmap(QSize(side, side), box.devicePixelRatio()).toImage());
        // Two empty pictures would also pass the comparison above, so at least one pixel must not
        // be fully transparent.
        bool painted = false;
        const QImage image = pixmap.toImage();
        for (int y = 0; y < image.height() && !painted; ++y) {
            for (int x = 0; x < image.width() && !painted; ++x) {
                painted = qAlpha(image.pixel(x, y)) > 0;
            }
        }
        QVERIFY(painted);
    }

    void messageBoxWithoutButtons()
    {
        // Created with new, as WA_DeleteOnClose deletes the box when it closes. The QPointer turns
        // null then and proves it.
        auto *box = new FontIconMessageBox(FontIcon(FontIcon::DefaultGlyphes::Warning, FontIcon::Size::Normal, QColor()), u"QML Error"_qs, u"text"_qs,
            QMessageBox::NoButton, nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<FontIconMessageBox> watch(box);
        DialogRunner::open(box);
        // QMessageBox adds an OK button itself when it is shown without buttons, so the count is
        // read only after open().
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        QVERIFY(Test::DialogAnswerer::press(box, QDialogButtonBox::Ok));
        QTRY_VERIFY(!watch);
    }

    void elidedLabel()
    {
        const QString text = u"A rather long folder name that never fits"_qs;
        QWidget window;
        auto *label = new ElidedLabel(text, &window);
        QCOMPARE(label->elideMode(), Qt::ElideNone);
        // Before it has a size of its own, the label shows its whole text.
        QCOMPARE(label->text(), text);
        label->setElideMode(Qt::ElideRight);
        QCOMPARE(label->text(), text);
        window.show();

        label->resize(60, label->height());
        QVERIFY(label->text() != text);
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        // text() gives the shortened text and fullText() the one that was set. The shortened one
        // must fit including its ellipsis.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= 60);
        QCOMPARE(label->fullText(), text);

        // A new text or mode fits the present width at once.
        label->setText(text + u" at all"_qs);
        QCOMPARE(label->fullText(), text + u" at all"_qs);
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        label->setElideMode(Qt::ElideLeft);
        QVERIFY(label->text().startsWith(QChar(0x2026)));
        QVERIFY(label->text().endsWith(u"at all"_qs));

        // Wide enough for the full text, which must come back whole: the label has to start from
        // fullText(), not from what it showed last.
        label->resize(label->fontMetrics().horizontalAdvance(label->fullText()) + 10, label->height());
        QCOMPARE(label->text(), label->fullText());
        label->setElideMode(Qt::ElideNone);
        label->resize(20, label->height());
        QCOMPARE(label->text(), label->fullText());
    }
};

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
