#pragma once

#include "common/TestSupport.h"
#include "mainwnd/TunerDlg.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace orv::test {

// A main window on the private sound server, its settings file and the
// application profile in a temporary directory. The recording source is the
// 440 Hz line unless a test writes another settings file first.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (PulseServer().empty()) {
            GTEST_SKIP() << "needs the private sound server (PULSE_SERVER)";
        }
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        m_strSettings = m_dir.filePath(QStringLiteral("Orvandel.ini"));
    }

    void TearDown() override {
        if (m_dlg) {
            m_dlg->close();
            m_dlg.reset();
        }
    }

    void WriteSettings(const QByteArray& text) {
        QFile f(m_strSettings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString ReadSettings() const {
        QFile f(m_strSettings);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Starts the window as the application does, without its modal loop.
    CTunerDlg& Open(bool expectStarted = true) {
        m_dlg = std::make_unique<CTunerDlg>(nullptr, m_strSettings);
        const bool started = m_dlg->OnInitDialog();
        EXPECT_EQ(started, expectStarted);
        m_dlg->show();
        QApplication::setActiveWindow(m_dlg.get());
        m_dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
        return *m_dlg;
    }

    void OpenOn440() {
        WriteSettings("[Orvandel]\nAudioSourceStr=Line In 440\n");
        Open();
    }

    QTemporaryDir m_dir;
    QString m_strSettings;
    std::unique_ptr<CTunerDlg> m_dlg;
};

} // namespace orv::test
