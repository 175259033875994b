// The program as main builds it, for tests: the application object (once
// per process) and a fresh root object per test, past its start-up device
// search (whose message boxes are closed and kept).
#pragma once

#include "DialogWatcher.h"

#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>

#include <QtTest>

#include <memory>

class OndrelFixture {
public:
  explicit OndrelFixture(bool developer = false) {
    static char program[] = "ondrel";
    static char dev[] = "-dev";
    char* argv[] = {program, dev, nullptr};
    DialogWatcher watcher;
    m_Root = std::make_unique<CMainApplication>(developer ? 2 : 1, argv);
    // Without boards the search ends in simulator mode, which says so.
    (void)QTest::qWaitFor([&]() { return !watcher.m_Texts.isEmpty(); }, 10000);
    m_StartTexts = watcher.m_Texts;
  }
  CMainApplication& Root() { return *m_Root; }
  CMainWindow& Gui() { return *m_Root->MainWindow(); }
  // What the start-up's message boxes said, in order.
  QStringList m_StartTexts;

private:
  std::unique_ptr<CMainApplication> m_Root;
};
