#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace orv::test {

// Makes a folder refuse new files for as long as it lives. Permission bits do
// not stop root, so as root the folder is made immutable instead (chattr +i);
// Active() is false when neither could be done, and the caller then skips.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder) : m_folder(std::move(folder)) {
        if (geteuid() == 0) {
            m_immutable =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_folder}) == 0;
            m_active = m_immutable;
        } else {
            m_active = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    ~ReadOnlyFolder() { Release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    [[nodiscard]] bool Active() const { return m_active; }

    void Release() {
        if (m_immutable) {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
            m_immutable = false;
        } else if (m_active) {
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_active = false;
    }

private:
    QString m_folder;
    bool m_active = false;
    bool m_immutable = false;
};

} // namespace orv::test
