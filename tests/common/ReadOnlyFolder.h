#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orv::test {

// Makes a folder refuse new files for as long as it lives. Permission bits do
// not stop root, so as root the folder is made immutable instead, through the
// same flag the chattr tool sets; Active() is false when neither could be
// done, and the caller then skips. The flag is set in-process: a child process
// started while the program's threads run is spawned by Qt with a clone that
// shares the parent's memory, which ThreadSanitizer cannot follow.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder) : m_folder(std::move(folder)) {
        if (geteuid() == 0) {
            m_immutable = SetImmutable(true);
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
            SetImmutable(false);
            m_immutable = false;
        } else if (m_active) {
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_active = false;
    }

private:
    // False where the file system has no such flag or the caller may not set it.
    bool SetImmutable(bool on) const {
        const int fd = open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    QString m_folder;
    bool m_active = false;
    bool m_immutable = false;
};

} // namespace orv::test
