// The shared constant tables: the lookups their users make.
#include <data/FileNames.h>
#include <shell/ShellConstants.h>
#include <shell/UserFolder.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtTest>

// The tables are only read here, through the same kinds of lookup as their users make. The user
// folder is different: redirecting it changes state for the whole program, so the case that does
// so also undoes it.
class ConstantsTest : public QObject {
  Q_OBJECT
private slots:
  void StateTablesAlign() {
    QCOMPARE(g_AcqStateNames.size(), 12);
    // A state number indexes both lists, so they must grow together. State 11, for example, takes
    // "Error" from one and the red icon from the other.
    QCOMPARE(g_AcqStatusIcons.size(), g_AcqStateNames.size());
    QCOMPARE(g_AcqStateNames.at(0), QStringLiteral("Stopped"));
    QCOMPARE(g_AcqStateNames.at(11), QStringLiteral("Error"));
    QCOMPARE(g_AcqStatusIcons.at(4), QStringLiteral(":/Resources/GreenStatus.png"));
    QCOMPARE(g_AcqStatusIcons.at(11), QStringLiteral(":/Resources/RedStatus.png"));
    // No error shows no text.
    QCOMPARE(g_AcqErrorNames.at(0), QString());
    // Error codes index this list directly, with 0 for no error, so the valid codes are 0 to 9.
    QCOMPARE(g_AcqErrorNames.size(), 10);
    QCOMPARE(g_AcqErrorNames.at(9), QStringLiteral("Arithmetic Overflow"));
  }

  // Keys sort as text, so "ZYN19DC" precedes "ZYN5DC" because '1' sorts before '5'. The values
  // therefore come out as 4 to 9 and then 1 to 3; a position in the key list is not a model
  // number.
  void ModelsIterateInTextOrder() {
    QCOMPARE(g_ModelMap.keys(),
             QStringList({"ZYN19DC", "ZYN21AC", "ZYN21DC", "ZYN43", "ZYN44", "ZYN47", "ZYN5DC", "ZYN5WB", "ZYN6"}));
    QCOMPARE(g_ModelMap.values(), QList<int>({4, 5, 6, 7, 8, 9, 1, 2, 3}));
    QCOMPARE(g_ModelMap.key(3), QStringLiteral("ZYN6"));
    QCOMPARE(g_OptionMap.value(QStringLiteral("PXIe")), 7);
    QCOMPARE(g_InterfaceMap.key(0), QStringLiteral("Simulator"));
    QCOMPARE(g_HWDefinitionFiles.firstKey(), 1);
    QCOMPARE(g_HWDefinitionFiles.value(9), QStringLiteral(":/Resources/HWDefinitions/OutputPortDefinition.csv"));
  }

  void Ranges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("channel");
    QTest::addColumn<double>("event");
    QTest::newRow("5 Vpp") << "5 Vpp" << 5.0 << 5.0;
    // The two maps differ: a range known for channels can be missing for events. A missing key
    // gives 0.0, so 0 has to be read as "no such range".
    QTest::newRow("0.9 Vpp only for channels") << "0.9 Vpp" << 0.9 << 0.0;
    QTest::newRow("200 mVpp") << "200 mVpp" << 0.2 << 0.2;
    QTest::newRow("no key") << "3 Vpp" << 0.0 << 0.0;
  }
  void Ranges() {
    QFETCH(QString, text);
    QFETCH(double, channel);
    QFETCH(double, event);
    QCOMPARE(RangeValue(g_InputRangeMap, text), channel);
    QCOMPARE(RangeValue(g_EventInputRangeMap, text), event);
  }

  // The reference frequencies are keyed as the clock tables spell them.
  void ReferenceFrequencies_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("hertz");
    QTest::newRow("10 MHz") << "10 MHz" << 1.0e7;
    QTest::newRow("100 MHz") << "100 MHz" << 1.0e8;
    // The lookup is exact in case and blanks: "10 Mhz" and "10MHz" both give 0.0, not 1.0e7.
    QTest::newRow("other spelling") << "10 Mhz" << 0.0;
    QTest::newRow("no blank") << "10MHz" << 0.0;
  }
  void ReferenceFrequencies() {
    QFETCH(QString, text);
    QFETCH(double, hertz);
    QCOMPARE(RangeValue(g_RefFrequencyMap, text), hertz);
  }

  void GraphTables() {
    QCOMPARE(g_CurveColors.size(), 8);
    QCOMPARE(g_CurveColors.at(1).name(), QStringLiteral("#ff0080"));
    QCOMPARE(g_CurveColors.at(7).name(), QStringLiteral("#9ccb21"));
    QCOMPARE(g_AxisModeNames, std::vector<QString>({QStringLiteral("Independent"), QStringLiteral("Common")}));
    QCOMPARE(g_TriggerEdgeRects.at(QStringLiteral("BackPlaneMask")), QRect(440, 85, 50, 44));
    QVERIFY(g_EmptyItemList.empty());
    // Wrapping both sides in QByteArray compares the characters and not the addresses of two
    // literals.
    QCOMPARE(QByteArray(g_H5DblDataMember), QByteArray("dData"));
  }

  void UserFolderCanBeRedirected() {
    QCOMPARE(UserFolder(), QDir::homePath() + QStringLiteral("/Korvane/ondrel"));
    RedirectUserFolder(QStringLiteral("/tmp/elsewhere"));
    QCOMPARE(UserFolder(), QStringLiteral("/tmp/elsewhere"));
    // An empty path ends the redirection. Without this step the cases that run later in the same
    // program would still see the redirected folder.
    RedirectUserFolder(QString());
    QCOMPARE(UserFolder(), QDir::homePath() + QStringLiteral("/Korvane/ondrel"));
  }
  void PathComponents_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("component");
    QTest::newRow("plain") << "C1" << "C1";
    // Each slash becomes an underscore and the dots stay, since the result is one component and no
    // longer equals "..".
    QTest::newRow("slashes") << "../../etc/passwd" << ".._.._etc_passwd";
    // The text is joined from pieces because a plain C string would end at the NUL and the row
    // would test just "a".
    QTest::newRow("nul") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") << "a_b";
    QTest::newRow("empty") << "" << "E1";
    QTest::newRow("dot") << "." << "E1";
    QTest::newRow("dot dot") << ".." << "E1";
  }
  void PathComponents() {
    QFETCH(QString, text);
    QFETCH(QString, component);
    QCOMPARE(PathComponent(text, QStringLiteral("E1")), component);
    // A fallback that is itself unusable still gives one component.
    QCOMPARE(PathComponent(QStringLiteral(".."), QStringLiteral(".")), QStringLiteral("_"));
  }

  // A name counts as taken because its folder exists on disk, so each call has to create the
  // folder it returns. The first keeps the plain name and the suffixes start at 2.
  void UniqueFoldersNeverReuseAName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = MakeUniqueFolder(dir.path(), QStringLiteral("2026_01_01_10h_00m_00s"));
    QCOMPARE(first, dir.path() + QStringLiteral("/2026_01_01_10h_00m_00s"));
    QCOMPARE(MakeUniqueFolder(dir.path(), QStringLiteral("2026_01_01_10h_00m_00s")), first + QStringLiteral("_2"));
    QCOMPARE(MakeUniqueFolder(dir.path(), QStringLiteral("2026_01_01_10h_00m_00s")), first + QStringLiteral("_3"));
    // Below a regular file nothing can be made (the tests run as root).
    QFile file(dir.path() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // No suffix can help when the parent is a regular file. The call must give up with an empty
    // string and not go on trying names, and callers have to check for that result.
    QCOMPARE(MakeUniqueFolder(file.fileName(), QStringLiteral("x")), QString());
  }
};

QTEST_GUILESS_MAIN(ConstantsTest)
#include "constants_test.moc"
