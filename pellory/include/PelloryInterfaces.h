// The interfaces of the settings tree: every object is seen through a QString
// interface (IS...) and its character-buffer twin (I...). The order of the
// virtual operations below is the binary interface between the library and
// the programs that call it: never reorder or insert.
#pragma once

#include "PelloryExport.h"

#include <QString>

#include <vector>

enum LogType { LOG_DEBUG = 0, LOG_INFORMATION = 1, LOG_WARNING = 2, LOG_ERROR = 3 };

enum NOTIFYSTATE { NOTIFY_ON = 0, NOTIFY_OFF = 1 };

#define PELLORY_FLAG(name, bit) constexpr int name = bit;
#define PELLORY_REASON(name, bit) constexpr int name = bit;
#include "PelloryBits.def"

// Item flags: 0 enabled, 2 hidden, any other value listed but not selectable.
typedef int ENUMITEMFLAG;
typedef int BOOLITEMFLAG;

class ISBag;
class IBag;
class ISProperty;
class IProperty;
#define PELLORY_KIND(K, V, C) \
  class ISProperty##K;        \
  class IProperty##K;
#include "PelloryKinds.def"

class PELLORY_API ISObject {
public:
  virtual ~ISObject();
  virtual QString Name() = 0;
  virtual ISObject* GetParent() = 0;
  virtual QString Path() = 0;
  virtual ISObject* GetRoot() = 0;
  virtual ISBag* Parent() = 0;
  virtual ISBag* Root() = 0;
  virtual void LogEvent(LogType type, const QString& source, const QString& title, const QString& message) = 0;
};

class PELLORY_API IObject {
public:
  virtual ~IObject();
  virtual int GetName(char* buffer, int* capacity) = 0;
  virtual IBag* GetIParent() = 0;
  virtual int GetPath(char* buffer, int* capacity) = 0;
  virtual IBag* GetIRoot() = 0;
};

class PELLORY_API ISNotifyProperty {
public:
  virtual ~ISNotifyProperty();
  virtual int OnPropertyNotify(ISProperty& property, int reasons) = 0;
};

class PELLORY_API ISBag : public ISObject {
public:
  ~ISBag() override;
  virtual int NumObjects() = 0;
  virtual int NumProperties() = 0;
  virtual ISBag* GetObject(QString path) = 0;
  virtual ISBag* GetObject(int index) = 0;
  virtual ISBag* Object(QString path) = 0;
  virtual ISBag* Object(int index) = 0;
  virtual ISProperty* Property(QString path) = 0;
  virtual ISProperty* Property(int index) = 0;
  virtual ISProperty* GetProperty(QString path) = 0;
  virtual ISProperty* GetProperty(int index) = 0;
#define PELLORY_KIND(K, V, C)                              \
  virtual ISProperty##K* Property##K(QString path) = 0;    \
  virtual ISProperty##K* Property##K(int index) = 0;       \
  virtual ISProperty##K* GetProperty##K(QString path) = 0; \
  virtual ISProperty##K* GetProperty##K(int index) = 0;
#include "PelloryKinds.def"
#define PELLORY_VALUE(S, T, G, M)             \
  virtual int Set(QString path, T value) = 0; \
  virtual int Set(int index, T value) = 0;    \
  virtual T Get##S(QString path) = 0;         \
  virtual T Get##S(int index) = 0;
#include "PelloryValues.def"
  virtual int Set(QString path, QString value) = 0;
  virtual int Set(int index, QString value) = 0;
  virtual QString GetString(QString path) = 0;
  virtual QString GetString(int index) = 0;
  virtual bool GetBool(QString path) = 0;
  virtual bool GetBool(int index) = 0;
  virtual int Flag() = 0;
  virtual int SetAllToDefault() = 0;
};

class PELLORY_API IBag : public IObject {
public:
  ~IBag() override;
  virtual int NumObjects() = 0;
  virtual int NumProperties() = 0;
  virtual IBag* GetObj(const char* path) = 0;
  virtual IBag* GetObj(int index) = 0;
  virtual IProperty* GetProp(const char* path) = 0;
  virtual IProperty* GetProp(int index) = 0;
#define PELLORY_KIND(K, V, C)                             \
  virtual IProperty##K* GetProp##K(const char* path) = 0; \
  virtual IProperty##K* GetProp##K(int index) = 0;
#include "PelloryKinds.def"
#define PELLORY_VALUE(S, T, G, M)                  \
  virtual int Set(const char* path, T value) = 0;  \
  virtual int Set(int index, T value) = 0;         \
  virtual T Get##S(const char* path) = 0;          \
  virtual T Get##S(int index) = 0;                 \
  virtual int Get(const char* path, T* value) = 0; \
  virtual int Get(int index, T* value) = 0;
#include "PelloryValues.def"
  virtual int Set(const char* path, const char* value) = 0;
  virtual int Set(int index, const char* value) = 0;
  virtual const char* GetStr(const char* path) = 0;
  virtual const char* GetStr(int index) = 0;
  virtual int Get(const char* path, char* buffer, int* capacity) = 0;
  virtual int Get(int index, char* buffer, int* capacity) = 0;
  virtual int Set(const char* path, bool value) = 0;
  virtual int Set(int index, bool value) = 0;
  virtual bool GetBool(const char* path) = 0;
  virtual bool GetBool(int index) = 0;
  virtual int Get(const char* path, bool* value) = 0;
  virtual int Get(int index, bool* value) = 0;
  virtual int Flag() = 0;
  virtual int SetAllToDefault() = 0;
};

class PELLORY_API ISProperty : public ISObject {
public:
  ~ISProperty() override;
  virtual QString DefaultValueStr(bool withUnit) = 0;
  virtual QString ValueStr(bool withUnit) = 0;
  virtual QString RequestedValueStr(bool withUnit) = 0;
  virtual int ValueInt() = 0;
  virtual long ValueInt64() = 0;
  virtual double ValueDbl() = 0;
  virtual bool ValueBool() = 0;
  virtual int SetValue(QString text) = 0;
  virtual int SetValue(int value) = 0;
  virtual int SetValue(long value) = 0;
  virtual int SetValue(double value) = 0;
  virtual int AttachEventSink(ISNotifyProperty* sink) = 0;
  virtual int DetachEventSink(ISNotifyProperty* sink) = 0;
  virtual int SetToDefault() = 0;
  virtual int Flag() = 0;
  virtual int Type() = 0;
  virtual int NotifyState() = 0;
  virtual int SetNotifyState(NOTIFYSTATE state, ISNotifyProperty* sink) = 0;
};

class PELLORY_API IProperty : public IObject {
public:
  ~IProperty() override;
  virtual int GetDefaultValue(bool withUnit, char* buffer, int* capacity) = 0;
  virtual int GetValue(bool withUnit, char* buffer, int* capacity) = 0;
  virtual int GetRequestedValue(bool withUnit, char* buffer, int* capacity) = 0;
  virtual int ValueInt() = 0;
  virtual long ValueInt64() = 0;
  virtual double ValueDbl() = 0;
  virtual bool ValueBool() = 0;
  virtual int SetValue(const char* text) = 0;
  virtual int SetValue(int value) = 0;
  virtual int SetValue(long value) = 0;
  virtual int SetValue(double value) = 0;
  virtual int SetToDefault() = 0;
  virtual int Flag() = 0;
};

// Integer kinds: V is int or long (64-bit).
#define PELLORY_INTEGER_INTERFACES(K, V)                  \
  class PELLORY_API ISProperty##K : public ISProperty {   \
  public:                                                 \
    ~ISProperty##K() override;                            \
    virtual V Value() = 0;                                \
    virtual V RequestedValue() = 0;                       \
    virtual V DefaultValue() = 0;                         \
    virtual V Min() = 0;                                  \
    virtual V Max() = 0;                                  \
    virtual V Grain() = 0;                                \
    virtual QString Unit() = 0;                           \
    virtual int SetToMin() = 0;                           \
    virtual int SetToMax() = 0;                           \
    virtual int Increment(int steps) = 0;                 \
    virtual int Decrement(int steps) = 0;                 \
  };                                                      \
  class PELLORY_API IProperty##K : public IProperty {     \
  public:                                                 \
    ~IProperty##K() override;                             \
    virtual V Value() = 0;                                \
    virtual V RequestedValue() = 0;                       \
    virtual V DefaultValue() = 0;                         \
    virtual V Min() = 0;                                  \
    virtual V Max() = 0;                                  \
    virtual V Grain() = 0;                                \
    virtual int GetUnit(char* buffer, int* capacity) = 0; \
    virtual int SetToMin() = 0;                           \
    virtual int SetToMax() = 0;                           \
  };
PELLORY_INTEGER_INTERFACES(Int, int)
PELLORY_INTEGER_INTERFACES(Int64, long)
PELLORY_INTEGER_INTERFACES(Dbl, double)
#undef PELLORY_INTEGER_INTERFACES

class PELLORY_API ISPropertyEnum : public ISProperty {
public:
  ~ISPropertyEnum() override;
  virtual int DefaultValue() = 0;
  virtual int RequestedValue() = 0;
  virtual int Value() = 0;
  virtual std::vector<QString> GetRange() = 0;
  virtual int SetItem(int index, QString text, ENUMITEMFLAG flag) = 0;
  virtual QString GetItemString(int index) = 0;
  virtual ENUMITEMFLAG GetItemFlag(int index) = 0;
  virtual ENUMITEMFLAG GetItemFlag(QString text) = 0;
  virtual int NumItem() = 0;
  virtual int GetItem(int index, QString& text, ENUMITEMFLAG& flag) = 0;
};

class PELLORY_API IPropertyEnum : public IProperty {
public:
  ~IPropertyEnum() override;
  virtual int DefaultValue() = 0;
  virtual int RequestedValue() = 0;
  virtual int Value() = 0;
  virtual int NumItem() = 0;
  virtual int GetItem(int index, char* buffer, int* capacity, ENUMITEMFLAG& flag) = 0;
  virtual int GetItem(const char* text, int* index, ENUMITEMFLAG& flag) = 0;
};

class PELLORY_API ISPropertyStr : public ISProperty {
public:
  ~ISPropertyStr() override;
  virtual QString Value() = 0;
  virtual QString RequestedValue() = 0;
  virtual QString DefaultValue() = 0;
  virtual int SetDefaultValue(QString text) = 0;
};

class PELLORY_API IPropertyStr : public IProperty {
public:
  ~IPropertyStr() override;
};

class PELLORY_API ISPropertyBool : public ISProperty {
public:
  ~ISPropertyBool() override;
  virtual bool Value() = 0;
  virtual bool RequestedValue() = 0;
  virtual bool DefaultValue() = 0;
  virtual std::vector<QString> GetRange() = 0;
  virtual QString GetItemString(int index) = 0;
  virtual int GetItemIdx(QString text) = 0;
};

class PELLORY_API IPropertyBool : public IProperty {
public:
  ~IPropertyBool() override;
  virtual bool Value() = 0;
  virtual bool RequestedValue() = 0;
  virtual bool DefaultValue() = 0;
  virtual int GetItem(int index, char* buffer, int* capacity) = 0;
  virtual int GetItem(const char* text, int* index) = 0;
};

class PELLORY_API ISPropertyAction : public ISProperty {
public:
  ~ISPropertyAction() override;
  virtual int Set() = 0;
};

class PELLORY_API IPropertyAction : public IProperty {
public:
  ~IPropertyAction() override;
  virtual int Set() = 0;
};
