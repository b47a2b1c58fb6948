#pragma once

class QWidget;

namespace orv {

class CTunerDlg;

// The window's client area below the menu bar: the controls live on it and
// its surface is painted by the main window.
QWidget* CreateTunerClient(CTunerDlg* owner);

} // namespace orv
