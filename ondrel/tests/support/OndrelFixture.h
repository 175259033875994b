// The program as main builds it, for tests: the application object (once
// per process) and a fresh root object per test.
#pragma once

#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>

#include <QTemporaryDir>

#include <memory>

// The library's trace folder is "/home/<USER>/Korvane/ondrel/Logs"; tests
// point it into a folder of their own.
inline void RedirectTraceFolder() {
  static QTemporaryDir dir;
  qputenv("USER", "../" + dir.path().toUtf8().mid(1));
}

class OndrelFixture {
public:
  explicit OndrelFixture(bool developer = false) {
    static char program[] = "ondrel";
    static char dev[] = "-dev";
    char* argv[] = {program, dev, nullptr};
    RedirectTraceFolder();
    m_Root = std::make_unique<CMainApplication>(developer ? 2 : 1, argv);
  }
  CMainApplication& Root() { return *m_Root; }
  CMainWindow& Gui() { return *m_Root->MainWindow(); }

private:
  std::unique_ptr<CMainApplication> m_Root;
};
