// Closes the modal dialogs that a test opens and records what they said:
// message boxes are accepted, the graph selection dialog picks a given item.
#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QTimer>

class DialogWatcher : public QObject {
  Q_OBJECT
public:
  DialogWatcher();

  QStringList m_Texts;  // message box texts, in order
  QStringList m_Titles; // every dialog's window title, in order
  QList<QRect> m_Frames; // every dialog's frame on the screen, in order
  QStringList m_Folders; // the folder each file dialog opened in, in order
  QString m_Choice;     // the item an input dialog picks; empty cancels it
  QStringList m_Proposed; // the item each input dialog offered, in order
  // What the next file dialogs pick, one entry per dialog, each a list of
  // paths; a dialog with no entry left (or an empty one) is cancelled.
  QList<QStringList> m_Files;
  // When set, only the message boxes whose text contains one of these are
  // closed; every other dialog is left to whoever waits for it.
  QStringList m_Only;

private:
  void Poll();
  QTimer m_Timer;
};
