/*
 * Tests the metronome sounds dialog through RunMetronomeSounds, which takes the measure and other
 * sound paths by reference and returns whether OK ended it. The fixture builds a temporary tree of
 * sound files and points XDG_CONFIG_HOME into it. Tests nest ModalDrivers: one for the sounds
 * dialog, plus ones for the file dialogs that its Change buttons open inside its modal loop.
 */
#include "ModalDriver.h"
#include "dialogs/MetronomeSoundsDlg.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using orv::CMetronomeSoundsDlg;
using orv::RunMetronomeSounds;
using orv::test::ModalDriver;

namespace {

class MetronomeSoundsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The file dialog keeps its history in the user's configuration.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("stored"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("library"));
        // The files are created empty; only their paths matter to these tests.
        for (const char* name : {"stored/met2.wav", "stored/met1.wav", "library/bell.wav"}) {
            QFile f(Path(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // Restores the variable saved in SetUp, so the next test sees the configuration it started
    // with.
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldConfig); }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Clears the box with keystrokes rather than setText, so the edit gets the same key events a
    // user would send.
    static void Retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // As a user picks a file: its full path in the name box, then Open.
    static void Pick(QFileDialog* fd, const QString& path) {
        // "fileNameEdit" is the name box of Qt's built-in file dialog; ASSERT_NE fails the pick if
        // the dialog has no such box.
        auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(path);
        // accept() is virtual, so the file dialog's own accept runs on the typed name, just as
        // pressing Open would.
        static_cast<QDialog*>(fd)->accept();
    }

    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
};

} // namespace

TEST_F(MetronomeSoundsDlgTest, ChangeRefreshesBothBoxesFromTheMembers) {
    QString measure = Path("stored/met2.wav");
    QString other = Path("stored/met1.wav");
    QString shownMeasure;
    QString shownOther;
    QString startDir;
    QStringList filters;
    QString afterCancelOther;
    QString afterPickMeasure;
    QString afterPickOther;
    auto driver = ModalDriver::When<CMetronomeSoundsDlg>([&](CMetronomeSoundsDlg* dlg) {
        shownMeasure = dlg->MeasureEdit()->text();
        shownOther = dlg->OtherEdit()->text();
        Retype(dlg->OtherEdit(), "/typed/but/not/taken.wav");
        Retype(dlg->MeasureEdit(), Path("library/typed.wav"));

        // A cancelled file dialog changes nothing, typed text included.
        auto cancelFile = ModalDriver::When<QFileDialog>([](QFileDialog* fd) { fd->reject(); });
        // The click blocks inside the file dialog's modal loop, and cancelFile's timer rejects the
        // dialog from within that loop.
        QTest::mouseClick(dlg->ChangeMeasureButton(), Qt::LeftButton);
        afterCancelOther = dlg->OtherEdit()->text();

        auto pick = ModalDriver::When<QFileDialog>([&](QFileDialog* fd) {
            startDir = fd->directory().absolutePath();
            filters = fd->nameFilters();
            Pick(fd, Path("library/bell.wav"));
        });
        QTest::mouseClick(dlg->ChangeMeasureButton(), Qt::LeftButton);
        afterPickMeasure = dlg->MeasureEdit()->text();
        // The other box goes back to the stored met1 path, which shows that the typed text was
        // replaced by the member's value after the pick.
        afterPickOther = dlg->OtherEdit()->text();
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    });
    // On OK, RunMetronomeSounds writes the accepted paths back into measure and other.
    ASSERT_TRUE(RunMetronomeSounds(nullptr, measure, other));
    EXPECT_EQ(shownMeasure, Path("stored/met2.wav"));
    EXPECT_EQ(shownOther, Path("stored/met1.wav"));
    EXPECT_EQ(afterCancelOther, "/typed/but/not/taken.wav");
    // The file dialog starts beside the stored sound, not the typed path.
    EXPECT_EQ(startDir, QDir(Path("stored")).absolutePath());
    EXPECT_EQ(filters, QStringList("Wav Files (*.wav)"));
    EXPECT_EQ(afterPickMeasure, Path("library/bell.wav"));
    EXPECT_EQ(afterPickOther, Path("stored/met1.wav"));
    EXPECT_EQ(measure, Path("library/bell.wav"));
    EXPECT_EQ(other, Path("stored/met1.wav"));
}

TEST_F(MetronomeSoundsDlgTest, OkTakesTypedPathsAndCancelKeepsTheOldOnes) {
    const QString oldMeasure = Path("stored/met2.wav");
    const QString oldOther = Path("stored/met1.wav");

    QString measure = oldMeasure;
    QString other = oldOther;
    auto cancel = ModalDriver::When<CMetronomeSoundsDlg>([&](CMetronomeSoundsDlg* dlg) {
        // The pick goes through Change Other, and the measure box is then retyped, so that Cancel
        // has to throw away both kinds of change.
        auto pick = ModalDriver::When<QFileDialog>(
            [&](QFileDialog* fd) { Pick(fd, Path("library/bell.wav")); });
        QTest::mouseClick(dlg->ChangeOtherButton(), Qt::LeftButton);
        Retype(dlg->MeasureEdit(), "x.wav");
        QTest::mouseClick(dlg->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(RunMetronomeSounds(nullptr, measure, other));
    EXPECT_EQ(measure, oldMeasure);
    EXPECT_EQ(other, oldOther);

    // A path to no file is taken as it is: the metronome falls back to the
    // default sound when it cannot play it.
    auto ok = ModalDriver::When<CMetronomeSoundsDlg>([&](CMetronomeSoundsDlg* dlg) {
        Retype(dlg->OtherEdit(), "/no/such/click.wav");
        // Return in the edit ends the dialog as OK, as the true result below shows.
        QTest::keyClick(dlg->OtherEdit(), Qt::Key_Return);
    });
    ASSERT_TRUE(RunMetronomeSounds(nullptr, measure, other));
    EXPECT_EQ(measure, oldMeasure);
    EXPECT_EQ(other, "/no/such/click.wav");
}
