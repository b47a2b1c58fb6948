#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

// Permission bits do not stop root; those cases run only for other users.
inline bool RunningAsRoot() {
    return geteuid() == 0;
}

} // namespace orv::test
