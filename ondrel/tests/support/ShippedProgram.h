// The program as main starts it from a build folder beside the shipped
// device hierarchy, past its start in simulator mode.
#pragma once

#include "HangBound.h"
#include "OndrelFixture.h"

#include <acquisition/CAcquisition.h>
#include <data/FileNames.h>
#include <math/CMath.h>
#include <math/CMathManager.h>
#include <shell/CMDIMgr.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

struct ShippedProgram {
  // beforeStart runs once the root exists, before its start-up detection
  // and the setup load that follows it.
  explicit ShippedProgram(const QString& hierarchyFile, bool developer = false,
                          const std::function<void(OndrelFixture&)>& beforeStart = {}) {
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("build")));
    QVERIFY(QDir(m_Dir.path()).mkpath(QStringLiteral("CSV")));
    QVERIFY(QFile::copy(hierarchyFile, m_Dir.filePath(QStringLiteral("CSV/DeviceHierarchy.csv"))));
    m_Old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_Dir.filePath(QStringLiteral("build"))));
    m_App = std::make_unique<OndrelFixture>(developer);
    if (beforeStart)
      beforeStart(*m_App);
    QVERIFY(m_App->WaitForSimulatorMode());
    m_Acq = m_App->Root().Acquisition();
  }
  ~ShippedProgram() {
    m_App.reset();
    QDir::setCurrent(m_Old);
  }
  CMainApplication& Root() { return m_App->Root(); }
  // Its window and math managers, null where the program has none.
  CMDIMgr* Windows() { return dynamic_cast<CMDIMgr*>(Root().GetObject(QStringLiteral("GUI.MDI"))); }
  CMathManager* Math() { return dynamic_cast<CMathManager*>(Root().GetObject(QStringLiteral("Math"))); }
  // Waits on the running program end as soon as it is done; the bound is
  // for a checked build on a busy machine, where a cycle of every simulated
  // board takes seconds.
  static constexpr int kProgramWaitMs = ondreltest::kHungMs;
  bool RestsStopped() {
    return QTest::qWaitFor([this] { return m_Acq->State() == AcqStopped && m_Acq->m_Status.Value() == 0; },
                           kProgramWaitMs);
  }
  // A Single that ends once the node announced a result of its own and the
  // run rests.
  bool SingleFor(CMath* node) {
    bool announced = false;
    const QMetaObject::Connection c = QObject::connect(node, &CMath::SigResultUpdated, [&] { announced = true; });
    m_Acq->m_Single.Set();
    const bool ok = QTest::qWaitFor([&] { return announced; }, kProgramWaitMs) && RestsStopped();
    QObject::disconnect(c);
    return ok;
  }

  // Closes the program as its window does, which writes the setup files,
  // and copies them into `into` for a later start.
  bool CloseKeepingSetup(const QTemporaryDir& into) {
    QCloseEvent close;
    QCoreApplication::sendEvent(&Root(), &close);
    const QDir setup(SetupFolder());
    for (const QString& name : setup.entryList(QDir::Files))
      if (!QFile::copy(setup.filePath(name), into.filePath(name)))
        return false;
    return true;
  }
  // A beforeStart that puts the files kept by CloseKeepingSetup back into
  // the setup folder, so the start reads them.
  static std::function<void(OndrelFixture&)> StartsWithSetup(const QTemporaryDir& kept) {
    const QString from = kept.path();
    return [from](OndrelFixture&) {
      const QDir folder(from);
      for (const QString& name : folder.entryList(QDir::Files))
        QVERIFY(QFile::copy(folder.filePath(name), SetupFolder() + QLatin1Char('/') + name));
    };
  }

  QTemporaryDir m_Dir;
  QString m_Old;
  std::unique_ptr<OndrelFixture> m_App;
  CAcquisition* m_Acq = nullptr;
};
