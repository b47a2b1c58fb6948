/*
 * Builds the help page's path from the executable's folder and opens it as a file URL through the
 * desktop shell, showing a message box that names the path when that fails.
 */
#include "mainwnd/HelpPage.h"

#include "platform/Desktop.h"

#include <QUrl>

namespace orv {

QString HelpPageBeside(const QString& exeDir) {
    return exeDir + QStringLiteral("Orvandel.html");
}

bool OpenHelpPage(const QString& path, QWidget* parent) {
    if (ShellOpen(QUrl::fromLocalFile(path).toString())) {
        return true;
    }
    AppMessageBox(QStringLiteral("Failed to open the help page ") + path, MessageIcon::Exclamation,
                  parent);
    return false;
}

} // namespace orv
