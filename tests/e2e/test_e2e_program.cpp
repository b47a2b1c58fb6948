#include "common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program copied to a folder of its own (its settings live beside it),
// with the tips switched off in its profile.
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_strExe = m_dir.filePath(QStringLiteral("orvandel"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_PROGRAM), m_strExe));
        QDir(m_dir.path()).mkpath(QStringLiteral("config/Orvandel"));
        QFile profile(m_dir.filePath(QStringLiteral("config/Orvandel/Orvandel.ini")));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("[Tip]\nStartUp=1\n");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    }

    // Runs the program for a while, then ends it as a logout would.
    void RunAndTerminate(int runMs) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(m_strExe, {});
        ASSERT_TRUE(p.waitForStarted(10000));
        QTest::qWait(runMs);
        EXPECT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        p.terminate();
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QTemporaryDir m_dir;
    QString m_strExe;
    QProcessEnvironment m_env;
};

TEST_F(Program, RunsOnTheServerAndSavesWhenTerminated) {
    if (PulseServer().empty()) {
        GTEST_SKIP() << "needs the private sound server (PULSE_SERVER)";
    }
    RunAndTerminate(2500);
    const QString ini = ReadFile(m_dir.filePath(QStringLiteral("Orvandel.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("[Orvandel]"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("AFrequency=440.000000")));
    EXPECT_TRUE(
        ini.contains(QStringLiteral("MeasureSound=") + m_dir.path() + QStringLiteral("/met2.wav")));
}

// Without a server the start-up message waits for the user; ending the
// program then still closes it the orderly way.
TEST_F(Program, WithoutServerEndsCleanlyAndSaves) {
    m_env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/native"));
    RunAndTerminate(2500);
    const QString ini = ReadFile(m_dir.filePath(QStringLiteral("Orvandel.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("NeedleRange=50"))) << ini.toStdString();
}

} // namespace
} // namespace orv::test
