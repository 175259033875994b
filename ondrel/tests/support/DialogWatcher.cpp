#include "DialogWatcher.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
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
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    m_Texts << box->text();
    box->accept();
  } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
    if (m_Choice.isEmpty()) {
      input->reject();
    } else {
      input->setTextValue(m_Choice);
      input->accept();
    }
  } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    if (m_File.isEmpty()) {
      files->reject();
    } else {
      files->selectFile(m_File);
      QMetaObject::invokeMethod(files, "accept"); // protected, but a slot
    }
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->accept();
  }
}
