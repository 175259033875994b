// The names table against the bags every shipped board gets: what the
// drivers read by a name is there, on every board where the table says so.
#include <SimulatedBoard.h>

#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CTrigChannelSource.h>
#include <acquisition/CTrigger.h>
#include <acquisition/CUserLogicFilter.h>
#include <acquisition/SetupNames.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

namespace {

struct Seen {
  int bags = 0;
  std::map<QString, int> names; // bags of the kind that have the name
};

// Every setup bag below bag, and the trigger's channel sources, which are
// its children only while its rules put them there.
void Collect(ISBag* bag, std::map<SetupBag, Seen>& seen, QStringList& unlisted) {
  if (std::optional<SetupBag> kind = SetupNames::SetupBagOf(bag)) {
    Seen& s = seen[*kind];
    ++s.bags;
    for (int i = 0; i < bag->NumProperties(); ++i) {
      const QString name = bag->GetProperty(i)->Name();
      ++s.names[name];
      bool listed = false;
      for (const SetupName& row : SetupNames::kAll)
        listed = listed || (row.bag == *kind && row.Text() == name);
      // The coefficients are named by their bags, not by the table.
      static const QRegularExpression coefficient(QStringLiteral("^(h\\(\\d+\\)(h\\(\\d+\\))?|eqcoeffs[12]_\\d+)$"));
      if (!listed && !coefficient.match(name).hasMatch())
        unlisted << bag->Path() + QLatin1Char('.') + name;
    }
  }
  if (auto* trigger = dynamic_cast<CTrigger*>(bag)) {
    for (CTrigChannelSource* source : trigger->m_vecChannelSources) {
      if (trigger->GetObject(source->Name()) != source)
        Collect(source, seen, unlisted);
    }
  }
  for (int i = 0; i < bag->NumObjects(); ++i)
    Collect(bag->GetObject(i), seen, unlisted);
}

// The channel count an option names ("-2X", "-4CH"), four without one.
int ChannelsOf(const QString& option) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d)")).match(option);
  return m.hasMatch() ? m.captured(1).toInt() : 4;
}

// Each model and option of the channel table, with each firmware family
// and host interface the bags tell apart, and with the range extension.
std::vector<ZYNdescriptor> ShippedBoards() {
  QFile file(QStringLiteral(":/Resources/HWDefinitions/ChannelDefinition.csv"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  std::set<std::pair<QString, QString>> keys;
  file.readLine();
  while (!file.atEnd()) {
    const QStringList cells = QString::fromUtf8(file.readLine()).split(QLatin1Char(','));
    if (cells.size() > 1 && !cells[0].trimmed().isEmpty())
      keys.emplace(cells[0].trimmed(), cells[1].trimmed());
  }
  std::vector<ZYNdescriptor> boards;
  for (const auto& [model, option] : keys) {
    for (const char* firmware : {"FWKLA", "FWMVR", "FW4HLX", "FWTXB"}) {
      for (int interface : {0, 1, 3, 4})
        boards.push_back(SimulatedBoard(model, ChannelsOf(option), option, QLatin1String(firmware), interface));
    }
    boards.push_back(SimulatedBoard(model, ChannelsOf(option), option + QStringLiteral("-QLEV")));
  }
  return boards;
}

} // namespace

class SetupNamesTest : public QObject {
  Q_OBJECT
private slots:
  void EveryBoardHasTheNamesItsBagsShould() {
    CHWDefinition tables;
    std::map<SetupBag, Seen> seen;
    QStringList unlisted;
    const std::vector<ZYNdescriptor> boards = ShippedBoards();
    QVERIFY(boards.size() > 100);
    for (ZYNdescriptor board : boards) {
      CDigitizer digitizer(board, 1, &tables);
      Collect(&digitizer, seen, unlisted);
    }
    unlisted.removeDuplicates();
    QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted.join(QStringLiteral(", "))));
    QStringList wrong;
    for (const SetupName& row : SetupNames::kAll) {
      const Seen& s = seen[row.bag];
      const auto it = s.names.find(row.Text());
      const int having = it == s.names.end() ? 0 : it->second;
      const bool right = row.presence == SetupName::Always     ? s.bags > 0 && having == s.bags
                         : row.presence == SetupName::Optional ? having > 0 && having < s.bags
                                                               : having == 0;
      if (!right)
        wrong << QStringLiteral("%1: %2 of %3 bags").arg(row.Text()).arg(having).arg(s.bags);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
  }

  // The drivers name setup properties through the table only: a literal
  // name in a property read or write would escape the check above.
  void DriversNameNoPropertyByText() {
    static const QRegularExpression literal(
        QStringLiteral("(->|\\.)(Get|GetInt|GetInt64|GetDbl|GetBool|GetString|GetStr|GetValueStr|GetProperty|"
                       "Property|Set)\\((QStringLiteral\\(|QLatin1String\\()?\""));
    QStringList found;
    QDirIterator it(QStringLiteral(ONDREL_DRIVERS_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")});
    int files = 0;
    while (it.hasNext()) {
      QFile file(it.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      int number = 0;
      while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        ++number;
        if (literal.match(line).hasMatch())
          found << QFileInfo(file).fileName() + QLatin1Char(':') + QString::number(number);
      }
    }
    QVERIFY(files > 5);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral(", "))));
  }

  // A bag that lacks a name every bag of its kind has is reported, once for
  // each name; an optional name it lacks is not.
  void MissingNamesOfABag() {
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"));
    CDigitizer digitizer(board, 1, &tables);
    QVERIFY(SetupNames::MissingSetupNames(&digitizer).empty());
    CTrigger* trigger = digitizer.m_pTrigger;
    QVERIFY(trigger && !trigger->GetProperty(SetupNames::Trigger::kSequenceLen));
    QVERIFY(SetupNames::MissingSetupNames(trigger).empty());
    QCOMPARE(trigger->RemoveProperty(&trigger->m_TrigLevel), 0);
    const std::vector<SetupName> missing = SetupNames::MissingSetupNames(trigger);
    QCOMPARE(int(missing.size()), 1);
    QCOMPARE(missing[0].Text(), QStringLiteral("TRIG level"));
    QVERIFY(SetupNames::MissingSetupNames(nullptr).empty());
  }
};

QTEST_MAIN(SetupNamesTest)
#include "setup_names_test.moc"
