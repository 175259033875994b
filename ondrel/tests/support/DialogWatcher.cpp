#include "DialogWatcher.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

DialogWatcher::DialogWatcher() {
  // A modal dialog runs its own event loop, which serves this timer.
  m_Timer.setInterval(0);
  connect(&m_Timer, &QTimer::timeout, this, &DialogWatcher::Poll);
  m_Timer.start();
}

void DialogWatcher::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr)
    return;
  if (!m_Only.isEmpty()) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr ||
        std::none_of(m_Only.begin(), m_Only.end(), [box](const QString& part) { return box->text().contains(part); }))
      return;
  }
  m_Titles << modal->windowTitle();
  m_Frames << modal->frameGeometry();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    m_Texts << box->text();
    box->accept();
  } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
    m_Proposed << input->textValue();
    if (m_Choice.isEmpty()) {
      input->reject();
    } else {
      input->setTextValue(m_Choice);
      input->accept();
    }
  } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    m_Folders << files->directory().absolutePath();
    const QStringList pick = m_Files.isEmpty() ? QStringList() : m_Files.takeFirst();
    auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (pick.isEmpty() || edit == nullptr) {
      files->reject();
      return;
    }
    // Typed as the dialog's own line takes several names; the dialog's
    // accept would insist that a folder dialog's first entry be a folder.
    edit->setText(pick.size() == 1 ? pick.first()
                                   : QLatin1Char('"') + pick.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
    files->QDialog::accept();
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->accept();
  }
}
