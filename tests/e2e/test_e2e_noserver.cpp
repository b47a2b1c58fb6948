#include "common/TestSupport.h"
#include "mainwnd/TunerDlg.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// With no sound server to record from, the start fails with one message each, the
// window closes by itself and the settings loaded are still written back.
TEST(NoSoundServer, StartFailureShowsMessageClosesAndSaves) {
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvandel/native");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    const QString path = dir.filePath(QStringLiteral("Orvandel.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Orvandel]\nNeedleRange=25\nMetroN=7\n");
    }

    MessageBoxWatcher boxes;
    CTunerDlg dlg(nullptr, path);
    QTimer::singleShot(20000, &dlg, [&] { dlg.close(); });
    dlg.DoModal();

    EXPECT_EQ(boxes.Texts().count(QStringLiteral("Couldn't connect to sound source")), 1)
        << boxes.Texts().join(QStringLiteral(" | ")).toStdString();
    // The short text as it stands; the server's own reason behind the details.
    const qsizetype at = boxes.Texts().indexOf(QStringLiteral("Couldn't connect to sound source"));
    ASSERT_GE(at, 0);
    EXPECT_FALSE(boxes.Details().at(at).isEmpty());
    // Said once, not once for every mixer operation of the start-up.
    EXPECT_EQ(boxes.Texts().count(QStringLiteral("Can't open mixer")), 1)
        << boxes.Texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(dlg.Closed());
    EXPECT_FALSE(dlg.isVisible());
    const QString ini = ReadFile(path);
    for (const char* line : {"NeedleRange=25", "MetroN=7", "MetroD=4", "MetroTempo=120",
                             "NoiseFilter=10", "AFrequency=440.000000", "AudioSourceStr="}) {
        EXPECT_TRUE(ini.contains(QString::fromLatin1(line))) << line << "\n" << ini.toStdString();
    }
}

} // namespace
} // namespace orv::test
