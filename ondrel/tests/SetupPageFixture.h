// The program started beside the shipped device hierarchy, its "Setup"
// page shown on the acquisition bag, and a tree click as the hierarchy
// view makes it.
#pragma once

#include <ShippedProgram.h>

#include <shell/CMDIMgr.h>
#include <shell/CMainWindow.h>
#include <views/CSetupTable.h>
#include <views/CSetupTableMgr.h>
#include <views/CTableGrid.h>

#include <QtTest>

struct SetupPage {
  ShippedProgram program{QStringLiteral(ONDREL_HIERARCHY_FILE)};
  CMDIMgr* mdi = program.Root().MainWindow()->MdiManager();
  CSetupTableMgr* page = mdi->SetupPage();
  CSetupTable* table = page->Table();
  CTableGrid& grid = table->Grid();

  SetupPage() {
    // The log panel repaints at every poll while records stream; under the
    // sanitizers that takes much of the GUI thread these tests drive.
    program.Root().GetProperty(QStringLiteral("GUI.Log.Height"))->SetValue(0);
    Select(QStringLiteral("Acquisition"));
    program.Root().MainWindow()->show();
    page->resize(1200, 600);
  }
  ISBag& Root() { return program.Root(); }
  ISBag* Bag(const QString& path) { return program.Root().GetObject(path); }
  // The selection moves to the bag, then the click hands it to the page.
  void Select(const QString& path) {
    program.Root().GetProperty(QStringLiteral("GUI.Hierarchy.Selected bag"))->SetValue(path);
    if (ISBag* bag = Bag(path))
      mdi->OnFillSetupTable(*bag);
  }
  bool Focus() {
    QWidget* window = program.Root().MainWindow();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
      return false;
    grid.setFocus();
    return grid.isVisible() && grid.hasFocus();
  }
  int Column(const QString& name, int from = 0) const { return table->ColumnNames().indexOf(name, from); }
  const SetupCell& Cell(int r, int c) const { return table->Cells()[r][c]; }
  QString Owner(int r, int c) const {
    ISProperty* p = Cell(r, c).property;
    return p ? p->Parent()->Path().section(QLatin1Char('.'), -3) : QString();
  }
};
