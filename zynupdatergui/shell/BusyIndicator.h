// The main window's busy animation, shared by the panels whose process or
// monitor runs: it plays while any of them runs and steps on as their
// console text arrives. Found by name on the first top-level main window
// that has it, so that a panel needs no header of the window.
#pragma once

class QObject;
class QPlainTextEdit;

void setPanelBusy(QObject* panel, QPlainTextEdit* console, bool busy);
