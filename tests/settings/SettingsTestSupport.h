#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/fsuid.h>
#include <unistd.h>

namespace orv::test {

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Permission bits do not stop root. Run as root, this makes the calling
// thread's file access that of an ordinary user (nobody) while it lives, and
// hands that user the paths given: with the file-system user the kernel drops
// root's file capabilities, for this thread only, and gives them back after.
// As any other user it does nothing. Active() is false when the switch could
// not be made; the caller then skips.
class AsOrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;

    explicit AsOrdinaryUser(const QStringList& paths) {
        if (geteuid() != 0) {
            m_active = true;
            return;
        }
        for (const QString& path : paths) {
            if (chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0) {
                return;
            }
        }
        setfsgid(kNobody);
        setfsuid(kNobody);
        m_switched = true;
        // An id that cannot be set leaves it as it is and returns it.
        m_active = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == kNobody;
    }
    ~AsOrdinaryUser() { Release(); }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

    [[nodiscard]] bool Active() const { return m_active; }

    void Release() {
        if (m_switched) {
            setfsuid(0);
            setfsgid(0);
            m_switched = false;
        }
        m_active = false;
    }

private:
    bool m_active = false;
    bool m_switched = false;
};

} // namespace orv::test
