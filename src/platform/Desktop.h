#pragma once

#include <QString>

class QWidget;

namespace orv {

enum class MessageIcon { None, Exclamation, Information, Critical };

// The application message box: an OK button, the application's name as caption
// and, unless the caller names another, the exclamation icon. Modal; returns
// when the user closes it. User-interface thread.
void AppMessageBox(const QString& text, MessageIcon icon = MessageIcon::Exclamation,
                   QWidget* parent = nullptr, const QString& detail = QString());

// The default system beep. User-interface thread.
void MessageBeep();

// Opens a web address or a mailto: address with the desktop's handler; false
// when nothing could open it.
bool ShellOpen(const QString& target);

// The executable's directory with a trailing slash.
QString ExeDir();

} // namespace orv
