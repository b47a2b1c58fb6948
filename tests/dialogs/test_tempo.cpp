/*
 * Tests the tempo input. TempoInputError parses the text and returns an empty string or the
 * message to show, writing the tempo only for accepted input. RunTempoDialog shows a dialog that
 * keeps asking until the text passes that check.
 */
#include "ModalDriver.h"
#include "common/TestSupport.h"
#include "dialogs/TempoDialog.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using orv::RunTempoDialog;
using orv::TempoDialog;
using orv::TempoInputError;
using orv::test::MessageBoxWatcher;
using orv::test::ModalDriver;

namespace {

// The range sentence is the whole message for numbers outside the range and the second line of the
// other refusals.
const QString kRange = QStringLiteral("Please enter a tempo from 1 to 350.");

TEST(TempoInput, WholeNumbersFromOneTo350AreTempiAndEverythingElseSaysWhy) {
    struct Case {
        const char* text;
        int tempo;     // 0: refused
        QString error; // empty: accepted
    };
    const QString letters = QStringLiteral("Please enter a number.\n") + kRange;
    const QString fraction = QStringLiteral("Please enter a whole number.\n") + kRange;
    // "96.0" passes as a whole number, "1e9" and the 20-digit string are refused as out of range
    // rather than as letters, and "nan" and the empty text count as letters.
    const Case cases[] = {
        {"96", 96, {}},       {"1", 1, {}},
        {"350", 350, {}},     {" 120 ", 120, {}},
        {"0", 0, kRange},     {"351", 0, kRange},
        {"-5", 0, kRange},    {"96.0", 96, {}},
        {"1e9", 0, kRange},   {"99999999999999999999", 0, kRange},
        {"abc", 0, letters},  {"12a", 0, letters},
        {"", 0, letters},     {"96.5", 0, fraction},
        {"0.5", 0, fraction}, {"nan", 0, letters},
    };
    for (const Case& c : cases) {
        int tempo = 0;
        EXPECT_EQ(TempoInputError(QString::fromLatin1(c.text), tempo), c.error) << c.text;
        // tempo starts at 0 each time, so for each refusal it must still be 0.
        EXPECT_EQ(tempo, c.tempo) << c.text;
    }
}

TEST(TempoDialog, LettersShowTheMessageAndKeepTheDialogOpenUntilATempoIsTyped) {
    int tempo = 120;
    QString shown;
    QStringList messages;
    bool openAfterLetters = false;
    auto driver = ModalDriver::When<TempoDialog>([&](TempoDialog* dlg) {
        shown = dlg->Edit()->text();
        dlg->Edit()->selectAll();
        QTest::keyClicks(dlg->Edit(), QStringLiteral("fast"));
        {
            // The watcher lives only for this block; its timer answers the message box from inside
            // the box's own modal loop, which starts with the Return key.
            MessageBoxWatcher boxes;
            QTest::keyClick(dlg->Edit(), Qt::Key_Return);
            messages = boxes.Texts();
        }
        openAfterLetters = dlg->isVisible();
        // The text is selected again, so typing replaces it.
        QTest::keyClicks(dlg->Edit(), QStringLiteral("96"));
        QTest::keyClick(dlg->Edit(), Qt::Key_Return);
    });
    EXPECT_TRUE(RunTempoDialog(nullptr, tempo));
    EXPECT_TRUE(driver->Fired());
    EXPECT_EQ(shown, QStringLiteral("120"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter a number.\n") + kRange});
    EXPECT_TRUE(openAfterLetters);
    EXPECT_EQ(tempo, 96);

    auto cancel = ModalDriver::When<TempoDialog>([](TempoDialog* dlg) {
        // The text is changed and then the dialog is rejected, so tempo must keep 96 from the
        // first run.
        dlg->Edit()->setText(QStringLiteral("200"));
        dlg->reject();
    });
    EXPECT_FALSE(RunTempoDialog(nullptr, tempo));
    EXPECT_EQ(tempo, 96);
}

} // namespace
