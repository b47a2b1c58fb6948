/*
 * Checks the shipped HTML help page against the program it documents. HelpPage() reads the page
 * from the source tree, taking the root from the ORV_SOURCE_DIR environment variable when it is
 * set and otherwise from the build-time macro of that name. One test keeps the page free of
 * anything that loads from elsewhere and checks that each in-page link lands on an id. The others
 * save default settings to a temporary file and require each saved key to appear in code tags,
 * then look for the shortcut, message and practice-aid texts.
 */
#include "SettingsTestSupport.h"
#include "settings/Settings.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Gives an empty string when the file cannot be read, since ReadBytes then returns an empty array;
// each test then fails on its first check.
QString HelpPage() {
    const char* root = std::getenv("ORV_SOURCE_DIR");
    const QString dir =
        root != nullptr ? QString::fromLocal8Bit(root) : QStringLiteral(ORV_SOURCE_DIR);
    return QString::fromUtf8(
        orv::test::ReadBytes(dir + QStringLiteral("/res/beside/Orvandel.html")));
}

// The page opens from disk in any browser, often without a network.
TEST(HelpPage, IsSelfContainedAndItsLinksLand) {
    const QString html = HelpPage();
    ASSERT_FALSE(html.isEmpty());
    // Each marker is searched case-insensitively, so "SRC=" or "<LINK" are caught too;
    // "href=\"http" bans absolute web links while in-page "#" links stay allowed.
    for (const char* loader : {"src=", "<link", "url(", "@import", "<script", "href=\"http"}) {
        EXPECT_FALSE(html.contains(QString::fromLatin1(loader), Qt::CaseInsensitive)) << loader;
    }
    // Ids are gathered before links are checked, so a link to an anchor further down the page also
    // resolves; href="#tap-tempo" passes only if some element carries id="tap-tempo".
    QSet<QString> ids;
    for (const auto& m : QRegularExpression(QStringLiteral("id=\"([^\"]+)\"")).globalMatch(html)) {
        ids.insert(m.captured(1));
    }
    int links = 0;
    for (const auto& m :
         QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
        ++links;
        EXPECT_TRUE(ids.contains(m.captured(1))) << m.captured(1).toStdString();
    }
    // Without this floor, a link pattern that matched nothing would let the loop above pass
    // without checking anything.
    EXPECT_GT(links, 10);
}

TEST(HelpPage, DocumentsEverySavedKeyAndShortcut) {
    const QString html = HelpPage();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
    // Saving the defaults yields the exact keys the program writes, so the page is checked against
    // the writer rather than against a hand-kept list.
    ASSERT_TRUE(orv::SaveSettings(orv::TunerSettings{}, path));
    const QStringList lines =
        QString::fromUtf8(orv::test::ReadBytes(path)).split(QLatin1Char('\n'));
    int keys = 0;
    for (const QString& line : lines) {
        // Only lines with '=' count as keys; the section header and blank lines are skipped.
        // section(..., 0, 0) takes the text before the first '=', so "MetroN=4" gives "MetroN".
        if (line.contains(QLatin1Char('='))) {
            ++keys;
            const QString key = line.section(QLatin1Char('='), 0, 0);
            EXPECT_TRUE(html.contains(QStringLiteral("<code>") + key + QStringLiteral("</code>")))
                << key.toStdString();
        }
    }
    // Pins the number of saved keys, so a key added to the saver fails here until this count is
    // updated.
    EXPECT_EQ(keys, 13) << "the nine described keys and the four after them";
    for (const char* text :
         {"<kbd>Ctrl</kbd>+<kbd>O</kbd>", "<kbd>Ctrl</kbd>+<kbd>S</kbd>",
          "<kbd>Ctrl</kbd>+<kbd>T</kbd>", "<kbd>Z</kbd>", "<kbd>Ctrl</kbd>+<kbd>Z</kbd>",
          "<kbd>F1</kbd>", "<kbd>Ctrl</kbd>+<kbd>+</kbd>", "<kbd>Ctrl</kbd>+<kbd>-</kbd>",
          "<kbd>Ctrl</kbd>+<kbd>P</kbd>", "<kbd>Ctrl</kbd>+<kbd>E</kbd>", "<kbd>T</kbd>",
          "From C (scientific, middle C = C4)", "Couldn't connect to sound source",
          "Can't open mixer",
          "Can't start sound output, please ensure no other applications are using it.",
          "Please enter an A frequency above 0&nbsp;Hz.", "<code>[Tip]</code>", "StartUp",
          "TipPos"}) {
        // Entries such as "0&nbsp;Hz" are matched as they stand in the HTML source, not as the
        // rendered text.
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
    }
}

} // namespace

namespace {

// Repeats the T and Ctrl+E keys from the test above so this one stands alone; the id="..." entries
// make sure the anchors for those sections exist.
TEST(HelpPage, DocumentsThePracticeAidsAndTheirKeys) {
    const QString html = HelpPage();
    for (const char* text : {"<kbd>T</kbd>", "<kbd>Ctrl</kbd>+<kbd>E</kbd>", "<kbd>Page Up</kbd>",
                             "mouse wheel", "<code>ToneLevel</code>", "Please enter a number.",
                             "Please enter a tempo from 1 to 350.", "id=\"beat-light\"",
                             "id=\"tap-tempo\"", "id=\"low-tones\"", "27.5&nbsp;Hz", "E1 82.41"}) {
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
    }
}

} // namespace
