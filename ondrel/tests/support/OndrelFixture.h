// The program as main builds it, for tests: the application object (once
// per process) and a fresh root object per test. The message boxes of
// simulator mode, which a detection without boards opens whenever the event
// loop delivers it, are closed and their texts kept.
#pragma once

#include "DialogWatcher.h"
#include "HangBound.h"

#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>
#include <shell/UserFolder.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The library's trace folder lies below the home folder, beside the
// per-user folder; tests point the home folder at one of their own (once,
// before the program's threads read the environment).
inline void RedirectTraceFolder() {
  static QTemporaryDir dir;
  static const bool set = qputenv("HOME", dir.path().toLocal8Bit());
  Q_UNUSED(set);
}

// The per-user folder (setup files, saves) of one program start: a fresh
// folder unless the test pointed it somewhere itself, so no start reads
// what another left and nothing lands in the home folder.
class OwnUserFolder {
public:
  OwnUserFolder() {
    if (UserFolder() == QDir::homePath() + QStringLiteral("/Korvane/ondrel")) {
      RedirectUserFolder(m_Dir.path());
      m_Own = true;
    }
  }
  ~OwnUserFolder() {
    if (m_Own)
      RedirectUserFolder(QString());
  }

private:
  QTemporaryDir m_Dir;
  bool m_Own = false;
};

class OndrelFixture {
public:
  explicit OndrelFixture(bool developer = false) {
    static char program[] = "ondrel";
    static char dev[] = "-dev";
    char* argv[] = {program, dev, nullptr};
    RedirectTraceFolder();
    // The remote server binds a port the system chooses, never a fixed one.
    SetServerPort(QStringLiteral("0"));
    m_Simulator.m_Only =
        QStringList({QStringLiteral("Starting simulator mode."), QStringLiteral("Digitizer Models not supported: ")});
    m_Root = std::make_unique<CMainApplication>(developer ? 2 : 1, argv);
  }
  // Runs the event loop until the start-up detection has said simulator
  // mode; false when it never did.
  bool WaitForSimulatorMode() {
    return QTest::qWaitFor([this]() { return !m_Simulator.m_Texts.isEmpty(); }, ondreltest::kHungMs);
  }
  CMainApplication& Root() { return *m_Root; }
  CMainWindow& Gui() { return *m_Root->MainWindow(); }
  // Outlives the root, which may still write there as it goes.
  OwnUserFolder m_UserFolder;
  // Simulator mode's boxes, closed as they open; built before the root.
  DialogWatcher m_Simulator;

private:
  std::unique_ptr<CMainApplication> m_Root;
};
