/*
 * Runs a measurement node: it asks the source's result for updates, lets one calculator work on
 * them and publishes either a value or a status. Property changes enter through OnPropertyNotify,
 * which swaps the calculator, follows another source or keeps "Value" and "Status" from both being
 * filled. Updates from other bags enter through OnResultUpdated and start the calculator again.
 * The calculators' shared first steps stand at the end and find their node through the parent
 * link, so a calculator has to be inserted before it calculates.
 */
#include "CMeasure.h"

#include "CSpectralCalcs.h"
#include "CTimeCalcs.h"
#include "shell/Flags.h"
#include "shell/NotifyHold.h"

#include "../data/CResult.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int kValueChanged = 0x4;
const QString kNotAvailable = QString::fromLatin1(kNoSourceStatus);

using Factory = CMeasureCalc* (*)(const QString& op);

template <class Calc>
CMeasureCalc* Make(const QString&) {
  return new Calc;
}
// CFundTone is handed the operator's text because one table entry serves several operators, such
// as "Fund tone1" and "Fund tone2"; the general template ignores the text.
template <>
CMeasureCalc* Make<CFundTone>(const QString& op) {
  return new CFundTone(op);
}

struct Operator {
  const char* text;
  Factory make;
};

// The row order is also the order of the names OperatorNames gives to the "Operator" property, so
// moving a row changes the index of a choice and may change the default, index 0. SwitchOperator
// matches by text, not by index.
const Operator kOperators[] = {
#define MEASURE_OPERATOR(text, calc) {text, &Make<calc>},
#include "MeasureOperators.def"
};

// First channel of the first digitizer that is active or has no switch.
ISBag* FirstActiveChannel(ISBag* root) {
  ISBag* acquisition = root != nullptr ? root->GetObject(QStringLiteral("Acquisition")) : nullptr;
  ISBag* digitizer = acquisition != nullptr ? acquisition->GetObject(0) : nullptr;
  if (digitizer == nullptr || digitizer->Property(QStringLiteral("Num channel")) == nullptr)
    return nullptr;
  const int n = digitizer->GetInt(QStringLiteral("Num channel"));
  for (int i = 0; i < n; ++i) {
    ISBag* channel = digitizer->GetObject(i);
    if (channel != nullptr &&
        (channel->Property(QStringLiteral("Active")) == nullptr || channel->GetBool(QStringLiteral("Active"))))
      return channel;
  }
  return nullptr;
}

}  // namespace

ISBag* MeasureFirstActiveChannel(ISBag* root) { return FirstActiveChannel(root); }

QString MeasureFormat(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Longer texts are cut to 255 characters plus the terminating zero; a formatting error, reported
  // as a negative count, gives an empty string.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return n < 0 ? QString() : QString::fromLatin1(text);
}

std::vector<QString> CMeasure::OperatorNames() {
  std::vector<QString> names;
  for (const Operator& op : kOperators)
    names.push_back(QLatin1String(op.text));
  return names;
}

CMeasure::CMeasure(const QString& name, ISBag* manager) : SBag(name) {
  SetFlag(BagFlag::kInternal, true);
  ISProperty* standard = manager != nullptr ? manager->Property(QStringLiteral("Standard source")) : nullptr;
  InitializeProperty(m_Source, QStringLiteral("Source"), standard != nullptr ? standard->ValueStr(false) : QString(),
                     0x81);
  InitializeProperty(m_Operator, QStringLiteral("Operator"), 0, OperatorNames(), 0x1);
  InitializeProperty(m_EnableMarker, QStringLiteral("Enable marker"), true,
                     {QStringLiteral("False"), QStringLiteral("True")}, 0x11);
  CreateResult();
}

CMeasure::~CMeasure() {
  // With the followed path cleared, FollowSource(false) looks only at the current source. A node
  // already taken out of the tree can't find its source by path, so the remembered m_Requested is
  // withdrawn as well; without that, the result would keep a request under the key of a deleted
  // node.
  m_Followed.clear();
  FollowSource(false);
  Withdraw(m_Requested);
  RemoveObject(m_Result);
  m_Result->m_Status.DetachEventSink(this);
  m_Result->m_Value.DetachEventSink(this);
  delete m_Result;
  if (m_Calc != nullptr) {
    RemoveObject(m_Calc);
    delete m_Calc;
  }
}

void CMeasure::CreateResult() {
  m_Result = new CMeasureResult;
  m_Result->m_Status.AttachEventSink(this);
  m_Result->m_Value.AttachEventSink(this);
  InsertObject(m_Result, -1);
  emit SigBagAdded(m_Result);
}

void CMeasure::SetStatus(const QString& text) { m_Result->SetPropertyValue(QStringLiteral("Status"), text, false); }

void CMeasure::SetValue(const QString& text) { m_Result->m_Value.SetValue(text); }

void CMeasure::SetSource(const QString& path) {
  // The node's own notification is held back, so SourceChanged does not run: the request moves to
  // the new source, but nothing is calculated or signalled here.
  NotifyHold mute(m_Source, this);
  m_Source.SetValue(path);
  m_Source.SetDefaultValue(path);
  FollowSource(true);
}

void CMeasure::SwitchOperator() {
  if (m_Calc != nullptr) {
    const QString path = m_Calc->Path();
    emit SigBagBeforeRemove(m_Calc);
    RemoveObject(m_Calc);
    delete m_Calc;
    m_Calc = nullptr;
    emit SigBagRemoved(path);
  }
  const QString op = m_Operator.ValueStr(false);
  for (const Operator& entry : kOperators) {
    // Any operator containing "Fund tone" selects the entry with exactly that text: "Fund tone2"
    // finds "Fund tone" and passes "Fund tone2" to its factory. Other operators need an exact
    // match, and one without an entry leaves the node without a calculator.
    if (op.contains(QLatin1String("Fund tone")) ? QLatin1String(entry.text) == QLatin1String("Fund tone")
                                               : op == QLatin1String(entry.text)) {
      m_Calc = entry.make(op);
      break;
    }
  }
  if (m_Calc == nullptr)
    return;
  // Insertion comes before Calculate, because Resolve finds the node through the calculator's
  // parent.
  InsertObject(m_Calc, -1);
  emit SigBagAdded(m_Calc);
  m_Calc->Calculate();
}

void CMeasure::Withdraw(CResult* result) {
  if (result == nullptr)
    return;
  if (result == m_Requested) {
    // m_Requested may point to a result that has been deleted, so its lifetime is checked before
    // the pointer is used. The check also covers a new result at the same address, which never
    // received this request.
    if (m_RequestedLifetime.expired())
      return;
    m_Requested = nullptr;
    m_RequestedLifetime.reset();
  }
  result->RemoveUpdatePeriod(ConsumerKey());
}

void CMeasure::FollowSource(bool follow) {
  ISBag* root = Root();
  auto resultAt = [root](const QString& path) {
    return root != nullptr && !path.isEmpty()
               ? dynamic_cast<CResult*>(root->GetObject(path + QStringLiteral(".Result")))
               : nullptr;
  };
  // The old request goes first, so a new source that has no result does not leave the node
  // subscribed to the previous one.
  if (!m_Followed.isEmpty())
    Withdraw(resultAt(m_Followed));
  const QString source = m_Source.ValueStr(false);
  CResult* result = resultAt(source);
  if (result == nullptr)
    return;
  if (!follow) {
    Withdraw(result);
    return;
  }
  // One request at a time: the result asked before may no longer be found
  // under the path it was asked under.
  if (m_Requested != result)
    Withdraw(m_Requested);
  m_Followed = source;
  result->SetUpdatePeriod(ConsumerKey(), 0.0);
  m_Requested = result;
  m_RequestedLifetime = result->Lifetime();
}

void CMeasure::ReplaceInactiveSource() {
  ISBag* root = Root();
  ISBag* source = root != nullptr ? root->GetObject(m_Source.ValueStr(false)) : nullptr;
  if (source == nullptr || source->Property(QStringLiteral("Active")) == nullptr ||
      source->GetBool(QStringLiteral("Active")))
    return;
  if (ISBag* channel = FirstActiveChannel(root)) {
    // Not muted, unlike SetSource, so the change goes through OnPropertyNotify and the node
    // recalculates on the new channel.
    m_Source.SetValue(channel->Path());
    m_Source.SetDefaultValue(channel->Path());
  }
}

void CMeasure::SourceChanged() {
  FollowSource(true);
  if (m_Calc != nullptr)
    m_Calc->Calculate();
  emit SigMeasureSrcChanged(this);
  emit SigResultUpdated(m_Result);
}

int CMeasure::OnPropertyNotify(ISProperty& prop, int reason) {
  if ((reason & kValueChanged) == 0)
    return 0;
  if (&prop == &m_Operator) {
    SwitchOperator();
    emit SigResultUpdated(m_Result);
  } else if (&prop == &m_Source) {
    SourceChanged();
  } else if (prop.Path().contains(QLatin1String("Measure.Standard source"))) {
    {
      // Muted because SourceChanged is called explicitly below; otherwise the assignment would
      // trigger it a second time.
      NotifyHold mute(m_Source, this);
      m_Source.SetValue(prop.ValueStr(false));
    }
    SourceChanged();
  } else if (&prop == &m_Result->m_Value) {
    {
      // A new value clears the status, and the branch below does the reverse. Each holds the other
      // property's notification; without that, clearing the status would come back as a status
      // change and wipe the value just written.
      NotifyHold mute(m_Result->m_Status, this);
      m_Result->SetPropertyValue(QStringLiteral("Status"), QString(), false);
    }
    emit SigResultUpdated(m_Result);
  } else if (&prop == &m_Result->m_Status) {
    {
      NotifyHold mute(m_Result->m_Value, this);
      m_Result->m_Value.SetValue(QString());
    }
    emit SigResultUpdated(m_Result);
  } else {
    emit SigResultUpdated(m_Result);
  }
  return 0;
}

void CMeasure::OnResultUpdated(ISBag* pBag) {
  if (pBag == nullptr)
    return;
  ISBag* root = Root();
  ISBag* source = root != nullptr ? root->GetObject(m_Source.ValueStr(false)) : nullptr;
  if (source == nullptr) {
    SetStatus(kNotAvailable);
    return;
  }
  // Only a result directly below the source starts a calculation; updates from elsewhere in the
  // tree are ignored once the source is found.
  if (pBag->Parent() == source && m_Calc != nullptr)
    m_Calc->Calculate();
}

void CMeasure::OnMeasureSourceFound(ISBag* pBag) {
  if (pBag != nullptr && pBag->Path() == m_Source.ValueStr(false))
    SetStatus(kNotAvailable);
}

void CMeasure::OnBagAdded(ISBag* pBag) {
  const QString source = m_Source.ValueStr(false);
  if (pBag == nullptr || source.isEmpty())
    return;
  const QString path = pBag->Path();
  // The added dot makes the prefix test respect whole names: "Math.F1" is above "Math.F1.X" but
  // does not match the source "Math.F10".
  if (path == source || path == source + QStringLiteral(".Result") || source.startsWith(path + QLatin1Char('.')))
    FollowSource(true);
}

bool CMeasureCalc::Resolve(CMeasure*& node, CMeasureResult*& result) {
  // Node and root are looked up once and kept, so a calculator must stay with the node it was
  // first used under.
  if (m_Node == nullptr)
    m_Node = dynamic_cast<CMeasure*>(Parent());
  // A node not yet in the tree is its own root: that one is not kept.
  if (m_Root == nullptr && m_Node != nullptr && m_Node->Parent() != nullptr)
    m_Root = m_Node->Root();
  node = m_Node;
  if (node == nullptr || node->GetProperty(QStringLiteral("Result.Value")) == nullptr ||
      node->GetProperty(QStringLiteral("Result.Status")) == nullptr)
    return false;
  result = dynamic_cast<CMeasureResult*>(node->GetObject(QStringLiteral("Result")));
  return result != nullptr;
}

ISBag* CMeasureCalc::FindSource(CMeasure& node) {
  ISBag* root = m_Root != nullptr ? m_Root : node.Root();
  ISBag* source = root != nullptr ? root->GetObject(node.m_Source.ValueStr(false)) : nullptr;
  if (source == nullptr)
    node.SetStatus(kNotAvailable);
  return source;
}

bool CMeasureCalc::Begin(CMeasure*& node, CMeasureResult*& result, ISBag*& source) {
  if (!Resolve(node, result))
    return false;
  source = FindSource(*node);
  return source != nullptr;
}
