/*
 * Gives the program its desktop services: a modal OK message box captioned with the application's
 * name, the system beep, opening an address with the desktop's handler, and the executable's
 * directory. The functions share no state and each returns once its single Qt call has finished.
 */
#include "Desktop.h"

#include "AppConfig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace orv {

void AppMessageBox(const QString& text, MessageIcon icon, QWidget* parent, const QString& detail) {
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(config::kAppName));
    box.setText(text);
    // The short text stays as it is; the backend's reason waits behind the
    // box's details button for whoever has to find out why.
    if (!detail.isEmpty()) {
        box.setDetailedText(detail);
    }
    box.setStandardButtons(QMessageBox::Ok);
    switch (icon) {
    case MessageIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MessageIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    box.exec();
}

void MessageBeep() {
    QApplication::beep();
}

bool ShellOpen(const QString& target) {
    // Tolerant parsing accepts loosely written addresses instead of rejecting them before the
    // handler sees them.
    return QDesktopServices::openUrl(QUrl(target, QUrl::TolerantMode));
}

QString ExeDir() {
    QString dir = QCoreApplication::applicationDirPath();
    // Callers append file names directly, so the slash is added only when it is missing.
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
    }
    return dir;
}

} // namespace orv
