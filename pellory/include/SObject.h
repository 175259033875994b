// The object layer shared by bags, properties and the log: name, parent,
// dotted path and the routing of events to the tree's log.
#pragma once

#include "PelloryInterfaces.h"

#include <QByteArray>

#include <atomic>

namespace U {
// The UTF-8 encoding of the text, zero-terminated.
PELLORY_API QByteArray GetCharValue(const QString& text);
} // namespace U

template <class IS, class I>
class PELLORY_API SObject : public IS, public I {
public:
  SObject();
  ~SObject() override;
  SObject(const SObject&) = delete;
  SObject& operator=(const SObject&) = delete;

  // ISObject
  QString Name() override;
  ISObject* GetParent() override;
  QString Path() override;
  ISObject* GetRoot() override;
  ISBag* Parent() override;
  ISBag* Root() override;
  void LogEvent(LogType type, const QString& source, const QString& title, const QString& message) override;

  // IObject
  int GetName(char* buffer, int* capacity) override;
  IBag* GetIParent() override;
  int GetPath(char* buffer, int* capacity) override;
  IBag* GetIRoot() override;

  virtual int SetName(QString name);
  virtual int SetParent(ISObject* parent);

  // Copies the UTF-8 text into the caller's buffer, always zero-terminated:
  // 1 copied (capacity set to the length), -6 truncated or no room,
  // -7 no buffer or a negative capacity.
  int CopyData(const QString& text, char* buffer, int* capacity);

protected:
  QString m_name;
  // Written by the GUI thread when a tree is built, read by any thread
  // that logs.
  std::atomic<ISObject*> m_parent{nullptr};
};

#define PELLORY_KIND(K, V, C) extern template class SObject<ISProperty##K, IProperty##K>;
#include "PelloryKinds.def"
extern template class SObject<ISBag, IBag>;
