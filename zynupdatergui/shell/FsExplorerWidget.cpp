/*
 * Lets the user browse folders and act on files: an editable path box with a folder tree as its
 * drop-down, above a filterable file list. After construction each change of folder goes through
 * showFolder(), which sets the file model's root; the model's rootPathChanged signal then brings
 * the path box, the tree and the stored path into step. The context menu works on the selected
 * rows plus the hovered one and passes most requests on as signals, while "Plot as..." calls the
 * plot tool directly. The slots are connected last, once the widgets they use exist.
 */
#include "shell/FsExplorerWidget.h"

#include "plot/QtVarnPlotItemDefaults.h"
#include "plot/QtVarnPlotItemsModel.h"
#include "plottool/QtVarn.h"
#include "shell/FileSystemModel.h"
#include "shell/MainWindow.h"
#include "shell/ProgramSettings.h"
#include "shell/TreeComboBox.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The file list's model takes a file's size and time as they are when it
// shows them: the listing's own stat of a file written while its folder is
// shown is the one taken as the file appeared (0 bytes). The files that
// appear are watched, so a row is drawn again once its file is written.
class FileListModel : public QFileSystemModel {
public:
  explicit FileListModel(QObject* parent) : QFileSystemModel(parent), m_Written(this) {
    // Rows arrive in batches while a folder is read, and again when files appear later. Folders
    // are skipped, since data() below refreshes only files.
    connect(this, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
      for (int row = first; row <= last; ++row) {
        const QModelIndex entry = index(row, 0, parent);
        if (!isDir(entry))
          watch(filePath(entry));
      }
    });
    // The watcher and m_Order are emptied together: an entry left in only one of them would upset
    // the limit in watch(). removePaths() warns when it is given an empty list, hence the test.
    connect(this, &QFileSystemModel::rootPathChanged, this, [this] {
      m_Order.clear();
      if (!m_Written.files().isEmpty())
        m_Written.removePaths(m_Written.files());
    });
    connect(&m_Written, &QFileSystemWatcher::fileChanged, this, [this](const QString& path) {
      // The path may no longer have a row, for instance after the file was deleted; the index is
      // then invalid and nothing is redrawn.
      const QModelIndex size = index(path, kSizeColumn);
      if (size.isValid())
        emit dataChanged(size, index(path, kDateColumn), {Qt::DisplayRole});
    });
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn) &&
        !isDir(index)) {
      // Asks the disk at each call instead of using the model's record. A file that has vanished
      // meanwhile falls through to the base model's answer.
      const QFileInfo now(filePath(index));
      if (now.exists())
        return index.column() == kSizeColumn
                   ? QVariant(QLocale::system().formattedDataSize(now.size()))
                   : QVariant(QLocale::system().toString(now.lastModified(), QLocale::ShortFormat));
    }
    return QFileSystemModel::data(index, role);
  }

private:
  // The columns are fixed by QFileSystemModel: name 0, size 1, type 2, date 3.
  static constexpr int kSizeColumn = 1, kDateColumn = 3;
  // Watches are a bounded resource: the latest files are kept.
  static constexpr int kMaxWatched = 256;

  void watch(const QString& path) {
    // addPath() fails for a path that is already watched or does not exist, so m_Order never holds
    // a path twice or one without a watch.
    if (!m_Written.addPath(path))
      return;
    m_Order << path;
    // The 257th file pushes out the one watched longest; that row stays listed but is no longer
    // redrawn on a write.
    if (m_Order.size() > kMaxWatched)
      m_Written.removePath(m_Order.takeFirst());
  }

  // Also a child of the model, but as a member it is destroyed before the QObject base deletes its
  // children, so it is not deleted twice.
  QFileSystemWatcher m_Written;
  QStringList m_Order;
};

// Brings paths to one spelling so that they can be compared as text: on Windows both "C:/Data/"
// and "C:\Data" give "C:\Data". One separator at most is removed.
QString withoutTrailingSeparator(QString path) {
  path = QDir::toNativeSeparators(path);
  if (path.endsWith(QDir::separator()))
    path.chop(1);
  return path;
}
} // namespace

// The stored folder becomes the working directory, as the program has
// always done; nothing decides what is deleted or run from it.
FsExplorerWidget::FsExplorerWidget(QWidget* parent) : QWidget(parent) {
  QDir::setCurrent(loadMostRecentPath());
  // Read back instead of using the stored path: when that folder no longer exists, setCurrent()
  // fails and the working directory stays as it was, which is still a folder that can be shown.
  const QString current = QDir::currentPath();

  // Flags of 0 make the folders plain entries without check boxes.
  m_DirModel = new FileSystemModel(this, 0);
  m_DirModel->setReadOnly(true);
  m_DirModel->sort(0, Qt::AscendingOrder);
  m_DirModel->setRootPath(current);
  m_DirModel->setNameFilterDisables(false);
  m_DirModel->setFilter(QDir::Dirs | QDir::AllDirs | QDir::NoDotAndDotDot);

  m_FileModel = new FileListModel(this);
  m_FileModel->setReadOnly(true);
  m_FileModel->sort(0, Qt::AscendingOrder);
  m_FileModel->setRootPath(current);
  // Files that do not match the filter are hidden instead of greyed out.
  m_FileModel->setNameFilterDisables(false);
  // NoDot without NoDotDot keeps the ".." entry, which a double click uses to go up. AllDirs lists
  // folders whatever the name filter says.
  m_FileModel->setFilter(QDir::Files | QDir::AllDirs | QDir::NoDot);

  m_DirTreeView = new QTreeView(this);
  m_DirTreeView->setLocale(QLocale::c());
  m_DirTreeView->setModel(m_DirModel);
  m_DirTreeView->setUniformRowHeights(true);
  m_DirTreeView->setAlternatingRowColors(true);
  // Hides size and type, which say little about a folder.
  m_DirTreeView->hideColumn(1);
  m_DirTreeView->hideColumn(2);
  const QModelIndex dirRoot = m_DirModel->index(m_DirModel->rootPath());
  m_DirTreeView->scrollTo(dirRoot, QAbstractItemView::EnsureVisible);
  m_DirTreeView->setCurrentIndex(dirRoot);

  m_FileTreeView = new QTreeView(this);
  m_FileTreeView->setLocale(QLocale::c());
  m_FileTreeView->setModel(m_FileModel);
  // The tree view serves as a flat list: a folder is entered by moving the view's root, not by
  // expanding a row.
  m_FileTreeView->setRootIsDecorated(false);
  m_FileTreeView->setItemsExpandable(false);
  m_FileTreeView->setUniformRowHeights(true);
  m_FileTreeView->setAlternatingRowColors(true);
  m_FileTreeView->sortByColumn(1, Qt::AscendingOrder);
  m_FileTreeView->setSortingEnabled(true);
  m_FileTreeView->setDragEnabled(true);
  m_FileTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_FileTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Without tracking, entered() fires only while a mouse button is down, and the hovered row that
  // actionPaths() adds would not follow the pointer.
  m_FileTreeView->setMouseTracking(true);
  m_FileTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  const QModelIndex fileRoot = m_FileModel->index(m_FileModel->rootPath());
  // setRootPath() only makes the model read and watch the folder; the view needs its own root, or
  // it would start at the top of the file system.
  m_FileTreeView->setRootIndex(fileRoot);
  m_FileTreeView->setCurrentIndex(fileRoot);
  m_FileTreeView->setMinimumSize(450, 300);

  // The actions start without text. retranslateUi() names the others, while this one gets its text
  // when the context menu opens, since it includes the default format.
  m_PlotAct = new QAction(QIcon(QStringLiteral("://Images/replot.png")), QString(), this);
  m_PlotAsMenu = new QMenu(this);
  m_PlotAsMenu->setContentsMargins(0, 0, 0, 0);
  m_PlotAsMenu->setIcon(QIcon(QStringLiteral("://Images/graph.png")));
  m_AddToFilesTaskAct = new QAction(QIcon(QStringLiteral("://Images/add_red.png")), QString(), this);
  m_OpenAsTextAct = new QAction(QIcon(QStringLiteral("://Images/linenumbers.png")), QString(), this);
  m_CopyPathsAct = new QAction(QIcon(QStringLiteral("://Images/copy.png")), QString(), this);
  m_RunAct = new QAction(QIcon(QStringLiteral("://Images/play.png")), QString(), this);
  m_ContextMenu = new QMenu(this);
  m_ContextMenu->setContentsMargins(0, 0, 0, 0);
  m_ContextMenu->addAction(m_PlotAct);
  m_ContextMenu->addMenu(m_PlotAsMenu);
  m_ContextMenu->addActions({m_AddToFilesTaskAct, m_OpenAsTextAct, m_RunAct});
  m_ContextMenu->addSeparator();
  m_ContextMenu->addAction(m_CopyPathsAct);

  m_CurrentPathCbx = new TreeComboBox(this);
  m_CurrentPathCbx->setEditable(true);
  m_CurrentPathCbx->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_CurrentPathCbx->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_CurrentPathCbx->setModel(m_DirModel);
  m_CurrentPathCbx->setTreeView(m_DirTreeView);
  m_CurrentPathCbx->setModelColumn(0);
  m_DirTreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_DirTreeView->setAutoScroll(false);
  // completer() and lineEdit() return null while a combo box is not editable, so setEditable(true)
  // has to come earlier.
  m_CurrentPathCbx->completer()->setCompletionMode(QCompleter::PopupCompletion);
  m_ChangeCurrentPathAct = new QAction(QIcon(QStringLiteral("://Images/go.png")), QString(), this);
  m_CurrentPathCbx->lineEdit()->addAction(m_ChangeCurrentPathAct, QLineEdit::TrailingPosition);
  // Shown only while the box holds the path of an existing folder other than the listed one.
  m_ChangeCurrentPathAct->setVisible(false);

  auto* pathBox = new QGroupBox(tr("Folder Path"), this);
  auto* pathLayout = new QHBoxLayout(pathBox);
  pathLayout->setContentsMargins(0, 0, 0, 0);
  pathLayout->addWidget(m_CurrentPathCbx);
  m_FilterCbx = new QComboBox(this);
  m_FilterCbx->setEditable(true);
  m_FilterCbx->setEditText(QStringLiteral("*"));
  m_HomeBtn = new QToolButton(this);
  m_ParentBtn = new QToolButton(this);
  for (QToolButton* b : {m_HomeBtn, m_ParentBtn}) {
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setIconSize(QSize(16, 16));
  }
  m_HomeBtn->setIcon(QIcon(QStringLiteral("://Images/home.png")));
  m_ParentBtn->setIcon(QIcon(QStringLiteral("://Images/UpToParent.png")));
  auto* filterBox = new QGroupBox(tr("Filter"), this);
  auto* filterLayout = new QHBoxLayout(filterBox);
  filterLayout->setContentsMargins(0, 0, 0, 0);
  filterLayout->addWidget(m_FilterCbx);

  auto* layout = new QVBoxLayout(this);
  // The explorer lives in the Open button's drop-down, whose frame is drawn
  // over its edges: keep the buttons at the right clear of it.
  const int edge = std::max(1, style()->pixelMetric(QStyle::PM_MenuPanelWidth)) + 1;
  layout->setContentsMargins(edge, edge, edge, edge);
  layout->addWidget(pathBox);
  auto* row = new QHBoxLayout;
  row->addWidget(filterBox);
  row->addWidget(m_HomeBtn, 0, Qt::AlignBottom);
  row->addWidget(m_ParentBtn, 0, Qt::AlignBottom);
  layout->addLayout(row);
  layout->addWidget(m_FileTreeView);

  // Connected after the setup, so the root paths and the "*" filter set above trigger no slot. The
  // path box gets its first text later, when a directoryLoaded signal arrives.
  connectSignals();
  retranslateUi();
}

QString FsExplorerWidget::loadMostRecentPath() {
  const QString stored = ProgramSettings().value(QStringLiteral("FSExplorerSettings/MostRecentPath")).toString();
  // With nothing stored yet, the program's own folder is the starting point.
  return stored.isEmpty() ? QCoreApplication::applicationDirPath() : stored;
}

void FsExplorerWidget::saveMostRecentPath(const QString& path) {
  ProgramSettings().setValue(QStringLiteral("FSExplorerSettings/MostRecentPath"), path);
}

void FsExplorerWidget::connectSignals() {
  connect(m_FileModel, &QFileSystemModel::directoryLoaded, this, &FsExplorerWidget::onFileModelDirectoryLoaded);
  connect(m_DirModel, &QFileSystemModel::directoryLoaded, this, &FsExplorerWidget::onDirModelDirectoryLoaded);
  connect(m_FileTreeView, &QTreeView::doubleClicked, this, &FsExplorerWidget::onFileTreeViewDoubleClicked);
  connect(m_HomeBtn, &QToolButton::clicked, this, &FsExplorerWidget::onHomeBtnClicked);
  connect(m_ParentBtn, &QToolButton::clicked, this, &FsExplorerWidget::onParentBtnClicked);
  connect(m_FileModel, &QFileSystemModel::rootPathChanged, this, &FsExplorerWidget::onFsFileModelRootPathChanged);
  // QOverload picks the int form, as activated has also had a QString form in Qt 5.
  connect(m_CurrentPathCbx, QOverload<int>::of(&QComboBox::activated), this,
          &FsExplorerWidget::onCurrentPathCbxIndexActivated);
  connect(m_CurrentPathCbx, &QComboBox::currentTextChanged, this, &FsExplorerWidget::onCurrentPathCbxTextChanged);
  connect(m_FilterCbx, &QComboBox::currentTextChanged, this, &FsExplorerWidget::onFilterTextChanged);
  connect(m_ChangeCurrentPathAct, &QAction::triggered, this, &FsExplorerWidget::onChangeCurrentPathActTriggered);
  connect(m_FileTreeView, &QWidget::customContextMenuRequested, this,
          &FsExplorerWidget::onFileTreeViewContextMenuRequest);
  connect(m_ContextMenu, &QMenu::triggered, this, &FsExplorerWidget::onPlotItemsViewContextMenuTriggered);
  // A submenu's choice is also reported by the menu that opened it, so a format action reaches the
  // context menu's slot as well; it matches no action there and is ignored.
  connect(m_PlotAsMenu, &QMenu::triggered, this, &FsExplorerWidget::onPlotAsMenuTriggered);
  connect(m_FileTreeView, &QTreeView::entered, this, &FsExplorerWidget::onItemCellMouseOver);
}

// Kept apart from the creation of the actions, so the texts can be set again after a change of
// language.
void FsExplorerWidget::retranslateUi() {
  m_PlotAsMenu->setTitle(tr("Plot as..."));
  m_AddToFilesTaskAct->setText(tr("Add to Files Task"));
  m_OpenAsTextAct->setText(tr("Open as Text"));
  m_RunAct->setText(tr("Run"));
  m_CopyPathsAct->setText(tr("Copy Path(s)"));
  m_HomeBtn->setToolTip(tr("Return to this application directory"));
  m_ParentBtn->setToolTip(tr("Go to parent folder"));
}

void FsExplorerWidget::showFolder(const QString& folder) {
  // Emits rootPathChanged when the root really changes, so onFsFileModelRootPathChanged() has run
  // before the view moves.
  m_FileModel->setRootPath(folder);
  // Uses the model's root and not the argument: the model keeps its old root when the folder does
  // not exist, and the view then stays where it was.
  const QModelIndex root = m_FileModel->index(m_FileModel->rootPath());
  m_FileTreeView->setRootIndex(root);
  m_FileTreeView->setCurrentIndex(root);
}

void FsExplorerWidget::onHomeBtnClicked() {
  const QModelIndex home = m_FileModel->index(QCoreApplication::applicationDirPath());
  if (home.isValid())
    showFolder(m_FileModel->filePath(home));
}

void FsExplorerWidget::onParentBtnClicked() {
  // The top of the file system has an invalid parent, so the button does nothing there.
  const QModelIndex parent = m_FileModel->index(m_FileModel->rootPath()).parent();
  if (parent.isValid())
    showFolder(m_FileModel->filePath(parent));
}

void FsExplorerWidget::onFileTreeViewDoubleClicked(QModelIndex index) {
  if (!index.isValid())
    return;
  const QString path = m_FileModel->filePath(index);
  if (m_FileModel->isDir(index)) {
    if (path.endsWith(QLatin1String(".."))) {
      // For "/a/b/.." the parent index is "/a/b" and the one above it "/a", which is shown. At the
      // top there is no such index and the click does nothing.
      const QModelIndex grandparent = index.parent().parent();
      if (grandparent.isValid())
        showFolder(m_FileModel->filePath(grandparent));
    } else {
      showFolder(path);
    }
    return;
  }
  const QFileInfo info(path);
  // Programs are handed to the owner by signal, with an absolute path; other files go to the
  // desktop's default program.
  if (info.isExecutable())
    emit RunExtApp(info.absoluteFilePath());
  else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
    // Else only the toolkit's warning on standard error would say it.
    QMessageBox::warning(window(), tr("Cannot open file"),
                         tr("The desktop has no program that opens\n%1").arg(QDir::toNativeSeparators(path)));
}

void FsExplorerWidget::onChangeCurrentPathActTriggered() {
  showFolder(withoutTrailingSeparator(m_CurrentPathCbx->currentText()));
}

void FsExplorerWidget::onCurrentPathCbxIndexActivated(int) {
  // The combo box reports only a row number, which says nothing without its parent folder, so the
  // tree's current index supplies the path.
  const QString path = m_DirModel->filePath(m_DirTreeView->currentIndex());
  // With the list still open, or the same folder chosen, the box is just set back to the listed
  // folder; the file list does not move.
  if (path == m_FileModel->rootPath() || m_CurrentPathCbx->view()->isVisible())
    onFsFileModelRootPathChanged(m_FileModel->rootPath());
  else
    showFolder(path);
  // Back to plain names, so the tree does not show a whole path in each row; typing turns full
  // paths on again.
  m_DirModel->setShowFullPath(false);
}

void FsExplorerWidget::onCurrentPathCbxTextChanged(QString newPath) {
  // Whole paths are needed while the user types, so that completion can match the text against
  // them.
  m_DirModel->setShowFullPath(true);
  const QString typed = withoutTrailingSeparator(newPath);
  const QModelIndex folder = m_DirModel->index(QDir::fromNativeSeparators(typed));
  // The arrow appears for "/home/user/" when "/home" is listed, but not when "/home/user" is,
  // since trailing separators are removed on both sides.
  m_ChangeCurrentPathAct->setVisible(folder.isValid() &&
                                     typed != withoutTrailingSeparator(m_FileModel->rootPath()));
  const QCompleter* completer = m_CurrentPathCbx->completer();
  // While completions are on offer the list stays put, so the user can still pick one. Otherwise a
  // path that names another folder is opened at once.
  if (!(completer && completer->popup() && completer->popup()->isVisible()) && m_ChangeCurrentPathAct->isVisible()) {
    // Must come before the call below, which takes its path from the tree's current index and
    // ignores its argument.
    m_DirTreeView->setCurrentIndex(folder);
    onCurrentPathCbxIndexActivated(0);
  }
}

void FsExplorerWidget::onFsFileModelRootPathChanged(QString newPath) {
  const QString text = withoutTrailingSeparator(newPath);
  // A folder opened while its path is typed (one not read yet offers no
  // completion) keeps the text as typed, the separator after it and the
  // cursor: the user goes on typing.
  QLineEdit* edit = m_CurrentPathCbx->lineEdit();
  const QString typed = edit->text();
  const int cursor = edit->cursorPosition();
  // If "/home/user/" was typed and "/home/user" has just opened, both shorten to the same text and
  // this is true. isModified() is set by the user's edits and cleared when code sets the text.
  const bool typing = edit->isModified() && withoutTrailingSeparator(typed) == text;
  {
    // The calls below change the box's text; unblocked, currentTextChanged would run
    // onCurrentPathCbxTextChanged() and start another move from within this one.
    const QSignalBlocker block(m_CurrentPathCbx);
    const QModelIndex at = m_DirModel->index(newPath);
    // setCurrentIndex() takes a row below the box's root, so the root moves to the folder's parent
    // for the selection and then back to the top, for the drop-down to show the whole tree.
    m_CurrentPathCbx->setRootModelIndex(at.parent());
    m_CurrentPathCbx->setCurrentIndex(at.row());
    m_CurrentPathCbx->setRootModelIndex(m_DirModel->index(QDir::rootPath()).parent());
    m_DirTreeView->setCurrentIndex(at);
    // After the selection, since setCurrentIndex() replaces the text with that of the chosen
    // entry.
    m_CurrentPathCbx->setEditText(typing ? typed : text);
    if (typing) {
      edit->setCursorPosition(cursor);
      // Setting the text cleared this mark. Without it, the next directoryLoaded signal would take
      // the typing as finished and overwrite the text.
      edit->setModified(true);
    }
  }
  m_ChangeCurrentPathAct->setVisible(false);
  m_CurrentPathCbx->setToolTip(m_CurrentPathCbx->currentText());
  // Stored on each move and not at exit, so the last folder survives a program that ends abruptly.
  saveMostRecentPath(newPath);
}

void FsExplorerWidget::onFileModelDirectoryLoaded(QString) {
  // The folder is read in the background, so only now are the names there to measure and sort.
  m_FileTreeView->resizeColumnToContents(0);
  m_FileModel->sort(0, Qt::AscendingOrder);
}

// The start folder's parent read: the box can select the listed folder,
// which is the start folder only until the user has moved on.
void FsExplorerWidget::onDirModelDirectoryLoaded(QString path) {
  const QModelIndex root = m_DirModel->index(m_DirModel->rootPath());
  // The folder is read again whenever it changes: never over a path the
  // user is typing.
  if (!m_CurrentPathCbx->lineEdit()->isModified() &&
      path == QFileInfo(m_DirModel->filePath(root.parent())).absoluteFilePath())
    onFsFileModelRootPathChanged(m_FileModel->rootPath());
  m_DirTreeView->resizeColumnToContents(0);
}

void FsExplorerWidget::onFilterTextChanged(QString text) {
  // A space, a comma or a tab ends a pattern: "*.txt,*.csv" gives "*.txt" and "*.csv". A pattern
  // therefore cannot contain a space.
  m_FileModel->setNameFilters(text.split(QRegularExpression(QStringLiteral("(\\ |,|\\t)"))));
}

void FsExplorerWidget::onItemCellMouseOver(QModelIndex index) { m_HoveredIndex = index.sibling(index.row(), 0); }

// A remembered row that is no longer valid names no file: it adds nothing.
QStringList FsExplorerWidget::actionPaths() const {
  // Selected rows come first and the hovered one last: with a and b selected and the pointer on c,
  // the action covers a, b and c. The test avoids listing a hovered row twice; it works because
  // onItemCellMouseOver() stores column 0, the column asked for here.
  QModelIndexList rows = m_FileTreeView->selectionModel()->selectedRows(0);
  if (m_HoveredIndex.isValid() && !rows.contains(m_HoveredIndex))
    rows << m_HoveredIndex;
  QStringList paths;
  for (const QModelIndex& index : rows)
    paths << m_FileModel->filePath(index);
  return paths;
}

void FsExplorerWidget::onFileTreeViewContextMenuRequest(QPoint point) {
  // Filled on the first request that finds the plot tool; while there is none the menu stays empty
  // and the next request tries again.
  if (m_PlotAsMenu->actions().isEmpty()) {
    if (MainWindow* window = MainWindow::instance())
      m_QtVarn = window->m_QtVarn;
    if (m_QtVarn) {
      // The group is exclusive, so checking one format clears the previous one.
      auto* group = new QActionGroup(m_PlotAsMenu);
      for (const QString& format : m_QtVarn->model()->formatList()) {
        QAction* act = m_PlotAsMenu->addAction(format);
        act->setCheckable(true);
        group->addAction(act);
      }
    }
  }
  // Without the plot tool there is nothing to plot into.
  m_PlotAct->setEnabled(m_QtVarn);
  m_PlotAsMenu->setEnabled(m_QtVarn);
  if (m_QtVarn && !m_PlotAsMenu->actions().isEmpty()) {
    // Read at each opening, because the default may have changed since, also through
    // onPlotAsMenuTriggered().
    const QString format = m_QtVarn->defaultsForm()->values().Format;
    for (QAction* act : m_PlotAsMenu->actions())
      if (act->text() == format)
        act->setChecked(true);
    m_PlotAct->setText(QStringLiteral("Plot [") + format + QLatin1Char(']'));
  }
  const QStringList paths = actionPaths();
  // Set before the menu opens: Run takes one file, so several paths or none disable it.
  m_RunAct->setEnabled(paths.size() == 1 && QFileInfo(paths.first()).isExecutable());
  m_ContextMenu->exec(m_FileTreeView->viewport()->mapToGlobal(m_FileTreeView->viewport()->mapFrom(this, point)));
}

void FsExplorerWidget::onPlotItemsViewContextMenuTriggered(QAction* action) {
  QStringList paths = actionPaths();
  if (action == m_PlotAct) {
    emit PlotRequest(paths, false);
  } else if (action == m_AddToFilesTaskAct) {
    emit TaskQueueRequest(paths);
  } else if (action == m_OpenAsTextAct) {
    emit OpenTextRequest(paths);
  } else if (action == m_CopyPathsAct) {
    QString text;
    for (const QString& p : paths)
      text += QDir::toNativeSeparators(p) + QLatin1Char('\n');
    // trimmed() drops the newline after the last path, so a single path can be pasted without a
    // line break.
    QApplication::clipboard()->setText(text.trimmed(), QClipboard::Clipboard);
  } else if (action == m_RunAct && !paths.isEmpty()) {
    // Run is enabled for a single path only, so the last is that one. The paths are gathered anew
    // here, hence the test for an empty list.
    emit RunExtApp(paths.last());
  }
}

void FsExplorerWidget::onPlotAsMenuTriggered(QAction* action) {
  if (!m_QtVarn)
    return;
  const QStringList paths = actionPaths();
  QtVarnPlotItemDefaults defaults = m_QtVarn->defaultsForm()->values();
  // Changes a copy, so the other defaults go back unchanged with the new format.
  defaults.Format = action->text();
  m_QtVarn->defaultsForm()->setValues(defaults);
  m_QtVarn->onDefaultItemValuesChanged();
  // Comes last, so the chosen format is already the default when the rows are added.
  m_QtVarn->model()->AppendRows(paths, false);
}
