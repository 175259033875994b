// The updater panel on a real display after a refresh and a few runs: its
// task rows show their colour swatches and fill every column, and the
// console shows the panel's error, warning and info lines in red, dark
// orange and dark green. The screen is saved to the path of the first
// argument. Run by ondrel's display_test.sh on a private X server.
#include <console/Editor.h>
#include <console/EditorPanel.h>
#include <updater/TreeModel.h>
#include <updater/UpdaterPanel.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

#include <DisplayCheck.h>

namespace {

using zyndisplay::Count;
using zyndisplay::DarkGreen;
using zyndisplay::DarkOrange;
using zyndisplay::Red;
using zyndisplay::Wait;

bool Fail(const char* what) {
  std::fprintf(stderr, "updater panel display check: %s\n", what);
  return false;
}

// Black, white and grey have saturation 0, so text and background do not count as a swatch; the
// limit on value drops colours too dark to tell.
bool Saturated(const QColor& c) { return c.hsvSaturation() > 120 && c.value() > 80; }
bool Dark(const QColor& c) { return c.value() < 110; }

// A zynupdater that lists three boards and succeeds at everything else.
const char kUpdater[] = "#!/bin/sh\n"
                        "case \"$1\" in\n"
                        "--list) printf '1 ZYN21 USB\\n2 ZYN5 USB3\\n3 ZYN509 USB\\n' > "
                        "\"$HOME/.local/share/KRVX/ZYNDevices.txt\" ;;\n"
                        "--list-detailed) for n in 1 2 3; do printf -- '--- Device  %s, FPGA 1 ---\\nSerial no: "
                        "S-%s\\n' $n $n; done ;;\n"
                        "*) echo 'INFO: Done' ;;\n"
                        "esac\n"
                        "exit 0\n";

// The condition is asked once more after the loop, so one that comes true during the last wait
// still counts. After 20 seconds without it the answer is false.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 20000)
    Wait(5);
  return done();
}

bool Check(const char* png) {
  QTemporaryDir dir;
  if (!dir.isValid())
    return Fail("no temporary folder");
  const QString home = dir.filePath("home");
  QDir().mkpath(home + "/.local/share/KRVX");
  // HOME has to point into the temporary folder before the panel exists. The script below writes
  // its device list under the same HOME, which the child process inherits.
  qputenv("HOME", home.toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
  QDir::setCurrent(dir.path());
  QFile updater(dir.filePath("zynupdater"));
  if (!updater.open(QIODevice::WriteOnly) || updater.write(kUpdater) < 0)
    return Fail("updater not written");
  // Closed before it is run: Linux refuses to execute a file that is still open for writing.
  updater.close();
  updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QWidget window;
  auto* panel = new UpdaterPanel();
  auto* layout = new QVBoxLayout(&window);
  // The tool bar and the console belong to the panel but are laid out separately here, so one
  // window, and thus one shot, shows all three.
  layout->addWidget(panel->toolBar());
  panel->toolBar()->show();
  layout->addWidget(panel, 1);
  layout->addWidget(panel->consolePanel(), 1);
  window.resize(1400, 900);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window))
    return Fail("window not shown");
  // The program's box is recognised by its one entry, the default path. Replacing its text makes
  // the panel run the script above.
  for (QComboBox* box : panel->findChildren<QComboBox*>())
    if (box->count() == 1 && box->itemText(0) == QLatin1String("/usr/bin/zynupdater"))
      box->setEditText(updater.fileName());
  QProcess* process = panel->consolePanel()->editor()->process();
  // Reads the text anew at each call, so the waiting conditions see lines that arrive meanwhile.
  auto console = [panel] { return panel->consolePanel()->editor()->toPlainText(); };

  panel->onRefreshBtnClicked();
  // An idle process alone does not prove the refresh is over, because it also rests between the
  // listing and the detailed listing. The echo of the second command has to be there too.
  if (!WaitFor([&] { return console().contains("--list-detailed") && process->state() == QProcess::NotRunning; }))
    return Fail("refresh did not end");

  auto* view = panel->findChild<QTreeView*>();
  auto* model = qobject_cast<TreeModel*>(view->model());
  const char* const devices[] = {"1 ZYN21 USB", "2 ZYN5 USB3", "3 ZYN509 USB"};
  // Four tasks on three boards: n % 3 gives the fourth task the first board again. The third gets
  // a command that is not the updater's, which is what draws the warning.
  for (int n = 0; n < 4; ++n) {
    const QString file = dir.filePath(QStringLiteral("zyn21_fw%1_r%1.zip").arg(n + 1));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(1000 * (n + 1), 'x')) < 0)
      return Fail("task file not written");
    f.close();
    model->AppendRows({file});
    // The model's last row is not a task but the parent of the recent tasks, so a new task sits at
    // rowCount() - 2: after the first append there are 2 rows and the task is row 0.
    const int row = model->rowCount() - 2;
    // Column 2 holds two values: the display role has the macro's name, the edit role the command
    // line that is run.
    model->setData(model->index(row, 2), n == 2 ? "My tool" : "Update ConMan ZYN5/ZYN6", Qt::DisplayRole);
    model->setData(model->index(row, 2), n == 2 ? "mytool --go" : "ZYNUpdater -d%dv --fpga=2 -eu --file=\"%fp\"",
                   Qt::EditRole);
    model->setData(model->index(row, 3), devices[n % 3], Qt::DisplayRole);
  }
  // Row 2 goes first, while the rows still stand as they were added. The finished run of row 0
  // takes that task out and moves the later ones up.
  panel->onRunItemRowTriggered(2); // a command of the user's own: a warning
  panel->onRunExtAppBtnClicked();  // nothing to run: an error
  panel->onRunItemRowTriggered(0); // done: to the recent tasks
  if (!WaitFor([&] {
        return console().contains("INFO : Update Task Finished!") && process->state() == QProcess::NotRunning;
      }))
    return Fail("task did not finish");
  view->expandAll();
  // Four tasks less the finished one, plus the row of recent tasks, make 4.
  if (model->rowCount() != 4)
    return Fail("the finished task did not leave the list");

  const QPoint viewAt = view->viewport()->mapTo(&window, QPoint(0, 0));
  // Rows 0 to 2 are the three tasks that remain, so the measured band leaves out the recent tasks
  // below them.
  const QRect rows = view->visualRect(model->index(0, 0)).united(view->visualRect(model->index(2, 0)));
  const QHeaderView* header = view->header();
  Editor* editor = panel->consolePanel()->editor();
  const QRect text(editor->viewport()->mapTo(&window, QPoint(0, 0)), editor->viewport()->size());
  // Grabbed until the expanded rows and the console's lines are painted.
  QImage image;
  int emptyColumn = -1;
  // The checks run in a fixed order and the first one that fails gives the reason. The last shot
  // stays in image, so the picture saved is the one that was judged.
  const char* missing = zyndisplay::GrabUntil(window, image, [&](const QImage& shot) -> const char* {
    for (int column = 0; column < 6; ++column) {
      // The cell spans all three task rows, so 30 dark pixels in any of them are enough for a
      // column to count as filled.
      const QRect cell(viewAt.x() + header->sectionViewportPosition(column), viewAt.y() + rows.top(),
                       header->sectionSize(column), rows.height());
      if (column == 0 && Count(shot, cell, Saturated) < 30)
        return "no colour swatches in the task rows";
      emptyColumn = column;
      if (column > 0 && Count(shot, cell, Dark) < 30)
        return "a column of the task rows is empty";
    }
    if (Count(shot, text, Red) < 20)
      return "no red error line";
    if (Count(shot, text, DarkOrange) < 20)
      return "no dark orange warning line";
    if (Count(shot, text, DarkGreen) < 20)
      return "no dark green info line";
    return nullptr;
  });
  image.save(QString::fromLocal8Bit(png));
  if (missing) {
    std::fprintf(stderr, "column %d\n", emptyColumn);
    return Fail(missing);
  }
  // The process leaves the temporary folder before dir removes it, so the working folder stays a
  // valid one.
  QDir::setCurrent(QDir::tempPath());
  return true;
}

} // namespace

int main(int argc, char** argv) { return zyndisplay::Main(argc, argv, Check); }
