// The base of every setup bag: the set of properties changed since the setup
// was last applied to the board. A driver asks for changes, reads values
// with their changed flags and clears the set once the board has them.
#pragma once

#include <Pellory.h>

#include <map>

class CAcqBag : public SBag<ISBag, IBag> {
public:
  CAcqBag();
  explicit CAcqBag(QString name);
  ~CAcqBag() override;

  int OnPropertyNotify(ISProperty& property, int reasons) override;

  using SBag<ISBag, IBag>::GetInt;
  using SBag<ISBag, IBag>::GetInt64;
  using SBag<ISBag, IBag>::GetDbl;
  using SBag<ISBag, IBag>::Get;
  using SBag<ISBag, IBag>::GetString;
  // Every property type answers, converted by the property itself.
  int GetInt(QString name) override;
  long GetInt64(QString name) override;
  double GetDbl(QString name) override;

  virtual bool HasChanges(bool recursive);

  void SetChanged(ISProperty& property);
  void SetAllChanged(bool recursive);
  void ClearChanged(bool recursive);
  bool IsChanged(const QString& name) const;

  int GetInt(const QString& name, bool* changed);
  qint64 GetInt64(const QString& name, bool* changed);
  double GetDbl(const QString& name, bool* changed);
  QString GetString(const QString& name, bool* changed);

  // 0 found; 1 missing, value untouched and changed false.
  int Get(const QString& name, int* value, bool* changed);
  int Get(const QString& name, qint64* value, bool* changed);
  int Get(const QString& name, double* value, bool* changed);
  int Get(const QString& name, QString* value, bool* changed);

  QString GetValueStr(const QString& name);

private:
  template <class T, class Read>
  int Lookup(const QString& name, T* value, bool* changed, Read read);

  std::map<QString, ISProperty*> m_Changed;
};
