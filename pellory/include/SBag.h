// A named node of the settings tree: child bags and typed properties,
// reached by dotted paths. Owns neither; observes the properties it
// initialized.
#pragma once

#include "SCollection.h"
#include "SObject.h"
#include "SPropertyAction.h"
#include "SPropertyBool.h"
#include "SPropertyDbl.h"
#include "SPropertyEnum.h"
#include "SPropertyInt.h"
#include "SPropertyStr.h"
#include "SSinks.h"

#include <QByteArray>

template <class IS, class I>
class PELLORY_API SBag : public ISNotifyProperty, public SObject<IS, I> {
public:
  SBag();
  explicit SBag(QString name);
  ~SBag() override;

  // The bag's own table, in slot order.
  int OnPropertyNotify(ISProperty& property, int reasons) override;
  int NumObjects() override;
  int NumProperties() override;
  IBag* GetObj(const char* path) override;
  IBag* GetObj(int index) override;
  IProperty* GetProp(const char* path) override;
  IProperty* GetProp(int index) override;
#define PELLORY_KIND(K, V, C)                          \
  IProperty##K* GetProp##K(const char* path) override; \
  IProperty##K* GetProp##K(int index) override;
#include "PelloryKinds.def"
#define PELLORY_VALUE(S, T, G, M)               \
  int Set(const char* path, T value) override;  \
  T Get##S(const char* path) override;          \
  int Get(const char* path, T* value) override; \
  int Get(int index, T* value) override;
#include "PelloryValues.def"
  int Set(const char* path, const char* value) override;
  int Set(int index, const char* value) override;
  const char* GetStr(const char* path) override;
  const char* GetStr(int index) override;
  int Get(const char* path, char* buffer, int* capacity) override;
  int Get(int index, char* buffer, int* capacity) override;
  int Get(const char* path, bool* value) override;
  int Get(int index, bool* value) override;
  bool GetBool(const char* path) override;
  ISBag* Object(QString path) override;
  ISBag* Object(int index) override;
  ISBag* GetObject(QString path) override;
  ISBag* GetObject(int index) override;
  ISProperty* Property(QString path) override;
  ISProperty* Property(int index) override;
  ISProperty* GetProperty(QString path) override;
  ISProperty* GetProperty(int index) override;
#define PELLORY_KIND(K, V, C)                           \
  ISProperty##K* Property##K(QString path) override;    \
  ISProperty##K* Property##K(int index) override;       \
  ISProperty##K* GetProperty##K(QString path) override; \
  ISProperty##K* GetProperty##K(int index) override;
#include "PelloryKinds.def"
#define PELLORY_VALUE(S, T, G, M)          \
  int Set(QString path, T value) override; \
  int Set(int index, T value) override;    \
  T Get##S(QString path) override;         \
  T Get##S(int index) override;
#include "PelloryValues.def"
  int Set(QString path, QString value) override;
  int Set(int index, QString value) override;
  QString GetString(QString path) override;
  QString GetString(int index) override;
  int Set(const char* path, bool value) override;
  int Set(int index, bool value) override;
  bool GetBool(QString path) override;
  bool GetBool(int index) override;
  int Flag() override;
  int SetAllToDefault() override;

  int SetFlag(int mask, bool on);
  // 0 inserted, 1 refused: a null object, an object that is no bag, an
  // invalid position or a name already held by another child.
  int InsertObject(ISObject* object, int position);
  int RemoveObject(ISObject* object);
  int RemoveObject(QString name);
  int RemoveObject(int index);
  ISObject* ObjectByName(QString name);
  int InsertProperty(ISProperty* property);
  int RemoveProperty(ISProperty* property);
  int RemoveProperty(QString name);
  int RemoveProperty(int index);
  ISProperty* PropertyByName(QString name);

  int InitializeProperty(SPropertyInt& property, QString name, int value, int min, int max, int grain, QString unit,
                         int flags);
  int InitializeProperty(SPropertyInt64& property, QString name, long value, long min, long max, long grain,
                         QString unit, int flags);
  int InitializeProperty(SPropertyDbl& property, QString name, double value, double min, double max, double grain,
                         QString unit, int flags);
  int InitializeProperty(SPropertyEnum& property, QString name, int value, std::vector<QString> texts, int flags);
  int InitializeProperty(SPropertyEnum& property, QString name, int value, std::vector<QString>* texts, int flags);
  int InitializeProperty(SPropertyBool& property, QString name, bool value, std::vector<QString> texts, int flags);
  int InitializeProperty(SPropertyStr& property, QString name, QString value, int flags);
  int InitializeProperty(SPropertyAction& property, QString name, int flags);

  // 1 found, -7 no property at the path, -5 none at the index.
#define PELLORY_VALUE(S, T, G, M)            \
  int Get##S##Value(QString path, T& value); \
  int Get##S##Value(int index, T& value);
#include "PelloryValues.def"
  int GetStringValue(QString path, QString& value);
  int GetStringValue(int index, QString& value);
  int GetBoolValue(QString path, bool& value);
  int GetBoolValue(int index, bool& value);

private:
  template <class P>
  int AttachAndInsert(P& property, int initialized);
  ISProperty* PropertyAt(const char* path);
  void DropLogIfGone();
  int Detached(ISObject* object, const QString& name);

  SCollection m_objects;
  SCollection m_properties;
  int m_flag = 0;
  QByteArray m_str; // the text GetStr handed out last
  PelloryDetail::SinkAnchor m_anchor{this};

  friend class PelloryDetail::SinkTable;
};

extern template class SBag<ISBag, IBag>;
