#pragma once

#include <QString>

class QWidget;

namespace orv {

// The help page shipped beside the executable.
QString HelpPageBeside(const QString& exeDir);
// Opens it in the browser; a clear message when nothing could.
bool OpenHelpPage(const QString& path, QWidget* parent = nullptr);

} // namespace orv
