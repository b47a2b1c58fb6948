/*
 * Tests the About box and its link label by driving them from inside their modal loops. Each test
 * sets up a ModalDriver for the dialog, runs DoModal, and checks values the driver's action
 * recorded while the dialog was showing. UrlHandlers routes the desktop service's http, https and
 * file openings to a UrlReceiver, so a click on the link is counted instead of starting a browser.
 */
#include "ModalDriver.h"
#include "common/TestSupport.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/LinkLabel.h"
#include "platform/AppConfig.h"

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <chrono>

using orv::CAboutDlg;
using orv::CLinkLabel;
using orv::test::ModalDriver;
using namespace std::chrono_literals;

// Stands in for the browser: the desktop service hands it what it would open.
class UrlReceiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> m_opened;
public slots:
    // setUrlHandler calls this by its name "Open", so it has to stay a slot with this signature.
    void Open(const QUrl& url) { m_opened << url; }
};

namespace {

// Registers the receiver for every scheme in kSchemes while it lives and unregisters them all when
// it is destroyed, so no later test inherits the handler.
class UrlHandlers {
public:
    explicit UrlHandlers(UrlReceiver* receiver) {
        for (const char* scheme : kSchemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), receiver, "Open");
        }
    }
    ~UrlHandlers() {
        for (const char* scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    UrlHandlers(const UrlHandlers&) = delete;
    UrlHandlers& operator=(const UrlHandlers&) = delete;

private:
    // The empty entry is looked up for a URL whose scheme is empty.
    static constexpr const char* kSchemes[] = {"https", "http", "file", ""};
};

// Pixels of the rendered control whose colour leans clearly to red or to blue.
struct Tint {
    int red = 0;
    int blue = 0;
};
Tint CountTint(QWidget* w) {
    // Converting to RGB32 makes pixel() give plain RGB values whatever format the grab used.
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Tint t;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // A pixel counts only when one channel leads by more than 80: (200, 30, 40) counts as
            // red, while (120, 100, 90) counts as neither.
            t.red += qRed(c) - qBlue(c) > 80 ? 1 : 0;
            t.blue += qBlue(c) - qRed(c) > 80 ? 1 : 0;
        }
    }
    return t;
}

QString AllLabelTexts(QWidget* dlg) {
    QStringList texts;
    for (QLabel* label : dlg->findChildren<QLabel*>()) {
        texts << label->text();
    }
    // Joined with '|', so a single contains() check can search the text of every label.
    return texts.join('|');
}

} // namespace

TEST(AboutDlg, NamesTheVersionAndLinksToTheSite) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
    // The empty temporary profile lets the final isEmpty check show that the dialog wrote no
    // settings.
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    QString caption;
    QString texts;
    QString linkText;
    QString url;
    bool underlined = false;
    QSize iconSize;
    QRgb iconCentre = 0;
    CAboutDlg dlg;
    auto driver = ModalDriver::When<CAboutDlg>([&](CAboutDlg* d) {
        caption = d->windowTitle();
        texts = AllLabelTexts(d);
        linkText = d->m_link.text();
        url = d->m_link.Url();
        underlined = d->m_link.font().underline();
        iconSize = d->IconLabel()->pixmap().size();
        const QImage shot = d->grab().toImage();
        // The pixel is sampled 14 pixels above the icon label's centre, in the coordinates of the
        // dialog's grab.
        iconCentre = shot.pixel(d->IconLabel()->geometry().center() + QPoint(0, -14));
        // Escape rejects the box, which is why DoModal is expected to return Rejected.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    qputenv("XDG_CONFIG_HOME", oldHome);

    EXPECT_EQ(caption, "About Orvandel");
    EXPECT_TRUE(texts.contains("Orvandel Version 1.36")) << texts.toStdString();
    EXPECT_EQ(linkText, orv::config::kWebSite);
    EXPECT_EQ(url, orv::config::kWebSite);
    EXPECT_TRUE(underlined);
    EXPECT_EQ(iconSize, QSize(32, 32));
    // The icon's panel blue shows at the top of the icon.
    EXPECT_EQ(qRed(iconCentre), 10);
    EXPECT_EQ(qBlue(iconCentre), 100);
    // The window icon the main window uses, in every size.
    EXPECT_EQ(QImage(":/res/orvandel.png").size(), QSize(256, 256));
    EXPECT_EQ(orv::ApplicationIcon().availableSizes().size(), 8);
    // Closing the box stores nothing.
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}

// The cursor first goes to the dialog's corner at (2, 2) so the link starts out unhovered. Each
// step then waits for IsHovering to change, because the hover state only updates once the event
// loop delivers the cursor move.
TEST(AboutDlg, LinkTurnsRedWithAHandWhileTheCursorIsOverIt) {
    bool hovered = false;
    bool unhovered = false;
    Qt::CursorShape hoverShape = Qt::ArrowCursor;
    Qt::CursorShape awayShape = Qt::PointingHandCursor;
    Tint before;
    Tint over;
    Tint after;
    CAboutDlg dlg;
    auto driver = ModalDriver::When<CAboutDlg>([&](CAboutDlg* d) {
        CLinkLabel& link = d->m_link;
        QCursor::setPos(d->mapToGlobal(QPoint(2, 2)));
        orv::test::WaitFor([&] { return !link.IsHovering(); }, 1s);
        before = CountTint(&link);

        QCursor::setPos(link.mapToGlobal(link.rect().center()));
        hovered = orv::test::WaitFor([&] { return link.IsHovering(); }, 2s);
        hoverShape = link.cursor().shape();
        over = CountTint(&link);

        QCursor::setPos(d->mapToGlobal(QPoint(2, 2)));
        unhovered = orv::test::WaitFor([&] { return !link.IsHovering(); }, 2s);
        awayShape = link.cursor().shape();
        after = CountTint(&link);
        d->accept();
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);

    // Blue pixels with no red ones mean the link is drawn in its resting colour.
    EXPECT_GT(before.blue, 20);
    EXPECT_EQ(before.red, 0);
    // ASSERT stops the test here, because readings of shape and tint taken after a missed hover
    // would mean nothing.
    ASSERT_TRUE(hovered);
    EXPECT_EQ(hoverShape, Qt::PointingHandCursor);
    EXPECT_GT(over.red, 20);
    EXPECT_EQ(over.blue, 0);
    ASSERT_TRUE(unhovered);
    EXPECT_NE(awayShape, Qt::PointingHandCursor);
    EXPECT_GT(after.blue, 20);
    EXPECT_EQ(after.red, 0);
}

TEST(AboutDlg, ClickOpensTheSiteAndLeavesTheBoxOpen) {
    UrlReceiver browser;
    UrlHandlers handlers(&browser);
    bool stillOpen = false;
    CAboutDlg dlg;
    auto driver = ModalDriver::When<CAboutDlg>([&](CAboutDlg* d) {
        QTest::mouseClick(&d->m_link, Qt::LeftButton);
        // A right click must open nothing; the size check of 1 below confirms it.
        QTest::mouseClick(&d->m_link, Qt::RightButton);
        QApplication::processEvents();
        // Read before OK is pressed, so it shows the state just after the link clicks.
        stillOpen = d->isVisible();
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(browser.m_opened.size(), 1);
    EXPECT_EQ(browser.m_opened.front(), QUrl(orv::config::kWebSite));
}

TEST(LinkLabel, WithoutATargetAClickOpensNothing) {
    UrlReceiver browser;
    UrlHandlers handlers(&browser);
    QWidget window;
    CLinkLabel link(&window);
    link.setText("nowhere");
    link.setGeometry(10, 10, 100, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&link, Qt::LeftButton);
    // SetLink keeps the link's text apart from the QLabel text, which is why text() still reads
    // "nowhere" below while LinkText() gives the new text.
    link.SetLink("somewhere", "https://orvandel.org/tips");
    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_EQ(browser.m_opened.size(), 1);
    EXPECT_EQ(browser.m_opened.front(), QUrl("https://orvandel.org/tips"));
    EXPECT_EQ(link.LinkText(), "somewhere");
    EXPECT_EQ(link.text(), "nowhere");
}

#include "test_about.moc"
