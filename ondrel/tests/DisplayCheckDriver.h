// What every screen check shares: the program as main starts it beside the
// shipped hierarchy in folders of this run's own, driven by a poll of the
// event loop whose rounds the check's step takes one at a time.
#pragma once

#include "DisplayCheckFolders.h"

#include <shell/CMainApplication.h>
#include <shell/CMainWindow.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <optional>

// What a round of a check's step comes to.
enum class Round {
  Again,  // looked again at the next round
  Done,   // the program is closed and the run ends well
  Failed, // the run ends with exit status 2
};

inline Round Failed(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return Round::Failed;
}

// The window brought to the front and Run pressed, as a person does; false
// when there is no Run button.
inline bool RunFocused(CMainApplication& root, const QString& window) {
  root.Set(QStringLiteral("GUI.MDI.Focused window"), window);
  auto* run = root.MainWindow()->findChild<QToolButton*>(QStringLiteral("RadioRun"));
  if (!run)
    return false;
  run->click();
  return true;
}

// The last screen saved to the shot; the exit status 3 with the problems
// found, or 0 with what was seen.
inline int Report(const QImage& screen, const QString& shot, const QStringList& problems, const char* seen) {
  if (!screen.save(shot))
    std::fprintf(stderr, "the screen could not be saved to %s\n", qPrintable(shot));
  if (!problems.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(problems.join(QStringLiteral("; "))));
    return 3;
  }
  std::printf("%s\n", seen);
  return 0;
}

// When the step's rounds begin.
enum class Start {
  Opened, // once the main window is exposed and the setup opened
  Shown,  // as Opened, the main window shown by the check
  Now,    // at once: the step waits for what it needs itself
};

class DisplayCheck {
public:
  // The arguments are the screenshot's path and the shipped hierarchy.
  DisplayCheck(int& argc, char** argv) : m_argc(argc), m_argv(argv) {
    if (argc < 3) {
      std::fprintf(stderr, "usage: %s <png> <hierarchy csv>\n", argv[0]);
      return;
    }
    m_app.emplace(argc, argv);
    m_shot = QString::fromLocal8Bit(argv[1]);
    m_ready = MakeProgramFolders(m_dir, m_traces, argv[2]);
  }

  // False when the check cannot start: its exit status is then 1.
  bool Ready() const { return m_ready; }
  const QString& Shot() const { return m_shot; }
  // The screenshot's path with ".png" replaced by the suffix.
  QString ShotNamed(const QString& suffix) const {
    QString name = m_shot;
    return name.replace(QRegularExpression(QStringLiteral("\\.png$")), QString()).append(suffix);
  }

  // Starts the program from the device setup (none: the one it makes) and
  // takes the step each round, a modal message box accepted first, until the
  // step is done or fails or the rounds run out (the late message then).
  // The event loop drives the checks; a bounded number of rounds stands for
  // a time limit, since the server answers in its own time. What the check
  // made beside the program is let go by the ending, before the program
  // goes. The run's exit status: 0 done, 1 no setup written, 2 failed.
  int Run(const char* late, const std::function<Round(CMainApplication&)>& step, const char* setup = nullptr,
          Start start = Start::Opened, const std::function<void()>& ending = {}) {
    if (setup && !WriteDeviceSetup(setup))
      return 1;
    CMainApplication root(m_argc, m_argv);
    QTimer poll;
    int rounds = 0;
    bool opened = start == Start::Now;
    QObject::connect(&poll, &QTimer::timeout, &root, [&]() {
      if (++rounds > 30000) {
        Failed(late);
        poll.stop();
        m_app->exit(2);
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box->accept();
        return;
      }
      if (!opened) {
        QWindow* window = root.windowHandle();
        if (!window || !window->isExposed() || !root.MainWindow()->isVisible() || !root.SetupOpened())
          return;
        opened = true;
      }
      switch (step(root)) {
      case Round::Again:
        return;
      case Round::Done:
        poll.stop();
        root.close();
        m_app->exit(0);
        return;
      case Round::Failed:
        poll.stop();
        m_app->exit(2);
        return;
      }
    });
    poll.start(1);
    if (start == Start::Shown)
      root.show();
    const int code = m_app->exec();
    if (ending)
      ending();
    return code;
  }

private:
  int& m_argc;
  char** m_argv;
  std::optional<QApplication> m_app;
  QString m_shot;
  QTemporaryDir m_dir;
  QTemporaryDir m_traces;
  bool m_ready = false;
};
