// The "Select Source" dialog over the program's own tree: what it lists and
// opens, which clicks choose a source, and that it gives up when the node
// whose source it edits is removed while it is open.
#include "ShippedProgram.h"

#include <math/CMeasure.h>
#include <math/CMeasureManager.h>
#include <views/CSourceDialog.h>

#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {

QModelIndex Find(const QStandardItemModel& model, const QString& path, const QModelIndex& under = QModelIndex()) {
  for (int r = 0; r < model.rowCount(under); ++r) {
    const QModelIndex index = model.index(r, 0, under);
    if (index.data(CSourceDialog::kPathRole).toString() == path)
      return index;
    const QModelIndex found = Find(model, path, index);
    if (found.isValid())
      return found;
  }
  return QModelIndex();
}

void Paths(const QStandardItemModel& model, QStringList& out, const QModelIndex& under = QModelIndex()) {
  for (int r = 0; r < model.rowCount(under); ++r) {
    const QModelIndex index = model.index(r, 0, under);
    out << index.data(CSourceDialog::kPathRole).toString();
    Paths(model, out, index);
  }
}

struct Program : ShippedProgram {
  Program() : ShippedProgram(QStringLiteral(ONDREL_HIERARCHY_FILE)) {
    m_Manager = dynamic_cast<CMeasureManager*>(Root().GetObject(QStringLiteral("Measure")));
    QVERIFY(m_Manager);
    m_P1 = m_Manager->AddMeasure(QString());
    m_P2 = m_Manager->AddMeasure(QString());
    QVERIFY(m_P1 && m_P2);
  }
  // The caller of the dialog: a view that is also a bag of the tree.
  QWidget* View() { return m_App->Root().MainWindow(); }
  CMeasureManager* m_Manager = nullptr;
  CMeasure* m_P1 = nullptr;
  CMeasure* m_P2 = nullptr;
};

} // namespace

class SourceDialogTest : public QObject {
  Q_OBJECT
private slots:
  void ListsResultOwnersButNotTheNode() {
    Program p;
    CSourceDialog dialog(p.View(), &p.m_P1->m_Source);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Source"));
    QCOMPARE(dialog.size(), QSize(300, 300));
    QVERIFY(dialog.Tree()->isHeaderHidden());
    QCOMPARE(dialog.Model()->rowCount(), 1);
    const QModelIndex top = dialog.Model()->index(0, 0);
    QCOMPARE(top.data().toString(), QStringLiteral("ondrel"));
    QCOMPARE(top.data(CSourceDialog::kPathRole).toString(), QString());
    QVERIFY(dialog.Tree()->isExpanded(top));

    QStringList paths;
    Paths(*dialog.Model(), paths);
    for (const char* listed : {"Acquisition", "Acquisition.Digitizer1", "Acquisition.Digitizer1.A",
                               "Acquisition.Digitizer1.B", "Acquisition.Digitizer2.D", "Measure", "Measure.P2"})
      QVERIFY2(paths.contains(QLatin1String(listed)), listed);
    QVERIFY(!paths.contains(QStringLiteral("Measure.P1")));
    for (const QString& path : paths) {
      QVERIFY2(!path.startsWith(QLatin1String("Measure.P1")), qPrintable(path));
      QVERIFY2(!path.section(QLatin1Char('.'), -1).contains(QLatin1String("Result")), qPrintable(path));
    }
    // Children keep their tree order under their parent's item.
    const QModelIndex d1 = Find(*dialog.Model(), QStringLiteral("Acquisition.Digitizer1"));
    QCOMPARE(dialog.Model()->rowCount(d1), 2);
    QCOMPARE(dialog.Model()->index(0, 0, d1).data().toString(), QStringLiteral("A"));
    QCOMPARE(dialog.Model()->index(1, 0, d1).data().toString(), QStringLiteral("B"));
    QCOMPARE(dialog.Model()->rowCount(Find(*dialog.Model(), QStringLiteral("Acquisition.Digitizer2"))), 4);
  }

  void OpensTheWayToTheCurrentSource() {
    Program p;
    p.m_P1->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer1.A"));
    CSourceDialog dialog(p.View(), &p.m_P1->m_Source);
    const QStandardItemModel& m = *dialog.Model();
    QVERIFY(dialog.Tree()->isExpanded(Find(m, QStringLiteral("Acquisition"))));
    QVERIFY(dialog.Tree()->isExpanded(Find(m, QStringLiteral("Acquisition.Digitizer1"))));
    QVERIFY(!dialog.Tree()->isExpanded(Find(m, QStringLiteral("Acquisition.Digitizer1.A"))));
    QVERIFY(!dialog.Tree()->isExpanded(Find(m, QStringLiteral("Acquisition.Digitizer2"))));
    QVERIFY(!dialog.Tree()->isExpanded(Find(m, QStringLiteral("Measure"))));
  }

  // Clicked with the mouse on the shown dialog: only a bag that owns a
  // result chooses; a measurement node holds a result but is none.
  void OnlyAResultOwnerIsChosen() {
    struct Case {
      const char* path;
      bool chooses;
    } cases[] = {
        {"", false},
        {"Acquisition.Digitizer1", false},
        {"Measure.P2", false},
        {"Acquisition.Digitizer1.A", true},
    };
    Program p;
    for (const Case& c : cases) {
      const QString path = QLatin1String(c.path);
      p.m_P1->m_Source.SetValue(QStringLiteral("Acquisition.Digitizer2.C"));
      CSourceDialog dialog(p.View(), &p.m_P1->m_Source);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      const QModelIndex index = Find(*dialog.Model(), path);
      QVERIFY2(index.isValid(), c.path);
      dialog.Tree()->scrollTo(index);
      QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                        dialog.Tree()->visualRect(index).center());
      QCOMPARE(dialog.isVisible(), !c.chooses);
      QCOMPARE(p.m_P1->m_Source.Value(), c.chooses ? path : QStringLiteral("Acquisition.Digitizer2.C"));
    }
  }

  // The dialog gives up only when the node or a bag above it goes.
  void GivesUpWhenTheNodeOrABagAboveItGoes() {
    Program p;
    struct Case {
      const char* path;
      bool givesUp;
    } cases[] = {
        {"Measure.P2", false}, {"Acquisition.Digitizer1", false}, {"Measure.P1.Result", false}, {"Measure.P1", true},
        {"Measure", true},
    };
    for (const Case& c : cases) {
      CSourceDialog dialog(p.View(), &p.m_P1->m_Source);
      dialog.show();
      dialog.OnBagBeforeRemove(p.Root().GetObject(QLatin1String(c.path)));
      QCOMPARE(dialog.Target() == nullptr, c.givesUp);
      QCOMPARE(dialog.isVisible(), !c.givesUp);
    }
  }

  // "Remove all" runs inside the dialog's own loop; a click that follows it
  // finds no target to write.
  void NodeRemovedWhileOpenClosesWithoutWriting() {
    Program p;
    QPointer<CMeasure> p1(p.m_P1);
    CSourceDialog dialog(p.View(), &p.m_P1->m_Source);
    const QModelIndex c1 = Find(*dialog.Model(), QStringLiteral("Acquisition.Digitizer1.A"));
    QVERIFY(c1.isValid());
    bool removed = false;
    QTimer::singleShot(0, &dialog, [&] {
      ISPropertyAction* removeAll = p.Root().GetPropertyAction(QStringLiteral("Measure.Remove all"));
      QVERIFY(removeAll);
      removeAll->Set();
      removed = p1.isNull();
      dialog.OnTreeItemClick(c1);
    });
    // Without the removal watch the dialog would stay open: stop it then.
    QTimer::singleShot(3000, &dialog, [&] { dialog.done(2); });
    const int result = dialog.exec();
    QVERIFY(removed);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(dialog.Target() == nullptr);
    QCOMPARE(p.m_Manager->NumObjects(), 0);
  }
};

QTEST_MAIN(SourceDialogTest)
#include "source_dialog_test.moc"
