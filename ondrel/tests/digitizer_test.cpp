// The digitizer bag: which children and properties a board gets from the
// tables and its firmware, its numbering and identity, and its bond with
// the driver.
#include <BagChecks.h>
#include <SimulatedBoard.h>
#include <TestDrivers.h>

#include <acquisition/CChannel.h>
#include <acquisition/CDigitizer.h>
#include <acquisition/CHWDefinition.h>
#include <acquisition/CHorizontal.h>
#include <acquisition/CTrigChannelSource.h>
#include <acquisition/CTrigger.h>
#include <drivers/IZYNDigitizer.h>

#include <QtTest>

// Builds a CDigitizer bag from a simulated board descriptor and the definition tables, then reads
// back its children, properties and numbers. No test shares state with another: tables, descriptor
// and bag are locals made in that order, so the bag is destroyed before the things it was built
// from. The data-driven tests pair a _data slot, which fills the rows, with a slot of the same
// name that runs once per row. A new bag starts out marked as changed, so tests of change marks
// clear them first. The last test attaches a driver and detaches it again before either object
// goes away.
class DigitizerTest : public QObject {
  Q_OBJECT
private slots:
  // Each row streams its values in the order the columns are added, and QFETCH in Tree finds them
  // by column name and type. A new column therefore needs a value in every row and a fetch of the
  // same type.
  void Tree_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("numChannel");
    QTest::addColumn<QString>("optional"); // the optional properties it has
    // Two board channels give three channel bags here, INA, INX and INB, so numChannel is 3 while
    // "Num active channel" keeps the board's 2.
    QTest::newRow("ZYN5DC two channels") << "ZYN5DC" << 2 << "-2CH"
                                         << "FWKLA"
                                         << QStringList({"INA", "INX", "INB", "Horizontal", "Trigger", "Clock"}) << "A"
                                         << 3 << "Num active channel";
    QTest::newRow("ZYN21AC") << "ZYN21AC" << 4 << "-4C"
                             << "FWKLA" << QStringList({"A", "B", "C", "D", "Horizontal", "Trigger", "Clock"}) << "A"
                             << 4 << "Voltage protection";
    // Family B gets Event Source, Functions and Port where the family A rows have Horizontal and
    // Trigger.
    QTest::newRow("ZYN43") << "ZYN43" << 2 << "-2CH"
                           << "FWKLA" << QStringList({"A", "B", "Event Source", "Functions", "Port", "Clock"}) << "B"
                           << 2 << "";
    // Four channels give two DDC bags with this firmware, and the Horizontal bag is gone. The next
    // row keeps the same board and changes only the firmware to get four.
    QTest::newRow("software radio halves the converters")
        << "ZYN21AC" << 4 << "-4C"
        << "FWTXB" << QStringList({"A", "B", "C", "D", "Trigger", "Clock", "DDC1", "DDC2"}) << "A" << 4
        << "Voltage protection";
    QTest::newRow("down-converter") << "ZYN21AC" << 4 << "-4C"
                                    << "FW4HLX"
                                    << QStringList(
                                           {"A", "B", "C", "D", "Trigger", "Clock", "DDC1", "DDC2", "DDC3", "DDC4"})
                                    << "A" << 4 << "Voltage protection";
    QTest::newRow("two-channel down-converter")
        << "ZYN21DC" << 2 << "-2X"
        << "FW2HLX" << QStringList({"A", "B", "Trigger", "Clock", "DDC1", "DDC2"}) << "A" << 2 << "Voltage protection";
    // With zero channels the channel list is empty, but the bags of the digitizer itself are still
    // made.
    QTest::newRow("no channels") << "ZYN6" << 0 << ""
                                 << "FWKLA" << QStringList({"Horizontal", "Trigger", "Clock"}) << "A" << 0 << "";
    // A model the tables don't know falls back to channels named C1, C2 and so on from the board's
    // count. It keeps only the Clock bag and has an empty family.
    QTest::newRow("model in no table") << "ZYN99" << 2 << ""
                                       << "FWKLA" << QStringList({"C1", "C2", "Clock"}) << "" << 2 << "";
  }
  void Tree() {
    QFETCH(QString, model);
    QFETCH(int, channels);
    QFETCH(QString, options);
    QFETCH(QString, firmware);
    QFETCH(QStringList, children);
    QFETCH(QString, family);
    QFETCH(int, numChannel);
    QFETCH(QString, optional);
    CHWDefinition tables;
    // The descriptor is not const: building the bag writes the family found in the tables back
    // into it, which is checked below.
    ZYNdescriptor board = SimulatedBoard(model, channels, options, firmware);
    CDigitizer d(board, 3, &tables);
    QCOMPARE(d.Name(), QStringLiteral("Digitizer3"));
    QVERIFY(d.Flag() & 0x8);
    QCOMPARE(ChildNames(d), children);
    QCOMPARE(d.GetString(QStringLiteral("Family")), family);
    QCOMPARE(board.m_Family, family);
    // Counts the channel bags, not the board's channels, so it must agree with the size of the
    // vector.
    QCOMPARE(d.m_NumChannel.Value(), numChannel);
    QCOMPARE(int(d.m_vecChannel.size()), numChannel);
    // Collects the optional properties in the order of this loop. A row that expected both would
    // have to write them as "Num active channel,Voltage protection"; an empty text means neither.
    QStringList present;
    for (const char* name : {"Num active channel", "Voltage protection"}) {
      if (d.GetProperty(QLatin1String(name)))
        present << QLatin1String(name);
    }
    QCOMPARE(present.join(QLatin1Char(',')), optional);
    // The pointer is null on models without the property. Where it exists it starts at the board's
    // channel count.
    if (d.m_pNumActiveChannel)
      QCOMPARE(d.m_pNumActiveChannel->Value(), channels);
    // A bag that nobody has touched yet already reports changes, its model among them.
    QVERIFY(d.HasChanges(false));
    QVERIFY(d.IsChanged(QStringLiteral("Model")));
  }

  void PropertiesInOrder() {
    CHWDefinition tables;
    // The blanks around model and option must be trimmed before the tables are searched. Otherwise
    // the family, "Voltage protection" and the two indices checked below would not be found.
    ZYNdescriptor board =
        SimulatedBoard(QStringLiteral(" ZYN21AC "), 2, QStringLiteral(" -2X "), QStringLiteral("FWMVR"));
    // Differs from the digitizer number 1 on purpose: "ZYN number" must come from the descriptor.
    board.m_DeviceNumber = 5;
    CDigitizer d(board, 1, &tables);
    QStringList names;
    QList<int> flags;
    // Names and flags are gathered in one pass, so entry i of both lists describes the same
    // property.
    for (int i = 0; i < d.NumProperties(); ++i) {
      names << d.Property(i)->Name();
      flags << d.Property(i)->Flag();
    }
    // The whole order is compared, so a property added in the middle shifts all that follow. The
    // four FWMVR properties are present because of the firmware and stand after the common ones.
    QCOMPARE(names, QStringList({"Model", "Option", "Serial number", "Family", "Firmware", "Firmware revision",
                                 "Operating mode", "Num channel", "Enable", "Voltage protection", "ZYN number",
                                 "Status", "Error", "Icon path", "FWMVR Wfa status", "FWMVR Wfa progress percent",
                                 "FWMVR Wfa records collected", "FWMVR Wfa stream status"}));
    // Matched to the names by position: the fourth value, 0x1A, is that of "Family", and the first
    // 0x50 is that of "Status".
    QCOMPARE(flags, QList<int>({0x13, 0x13, 0x13, 0x1A, 0x13, 0x13, 0x11, 0x12, 0x11, 0x11, 0x1A, 0x50, 0x50, 0x1A,
                                0x50, 0x50, 0x50, 0x50}));
    QCOMPARE(d.GetString(QStringLiteral("Model")), QStringLiteral("ZYN21AC"));
    QCOMPARE(d.GetString(QStringLiteral("Option")), QStringLiteral("-2X"));
    QCOMPARE(d.GetInt(QStringLiteral("ZYN number")), 5);
    QCOMPARE(d.m_iModel, 5);
    QCOMPARE(d.m_iOption, 4);
    QCOMPARE(d.GetString(QStringLiteral("Icon path")), QStringLiteral(":/Resources/StoppedStatus.png"));
  }

  void AveragingFirmwareText_data() {
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("present");
    // The firmware text is trimmed before it is compared, but its case counts, as the next row
    // shows.
    QTest::newRow("blanks around") << " FWMVR " << true;
    QTest::newRow("lower case") << "fwmvr" << false;
    QTest::newRow("standard") << "FWKLA" << false;
  }
  void AveragingFirmwareText() {
    QFETCH(QString, firmware);
    QFETCH(bool, present);
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"), firmware);
    CDigitizer d(board, 1, &tables);
    // The first and the last of the four FWMVR properties stand for the group: they come together
    // or not at all.
    QCOMPARE(d.GetProperty(QStringLiteral("FWMVR Wfa status")) != nullptr, present);
    QCOMPARE(d.GetProperty(QStringLiteral("FWMVR Wfa stream status")) != nullptr, present);
  }

  // Streaming is selectable on ZYN43 only; a product name holding a model
  // key finds that model.
  void OperatingMode_data() {
    // The second column is the item index expected after "Streaming" is asked for: 1 where the
    // request is taken, 0 where the first item stays.
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("streaming");
    QTest::newRow("ZYN43") << "ZYN43" << 1;
    QTest::newRow("ZYN47") << "ZYN47" << 0;
    QTest::newRow("ZYN43 inside a longer name") << "Board ZYN43-X" << 1;
  }
  void OperatingMode() {
    QFETCH(QString, model);
    QFETCH(int, streaming);
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(model, 2, QStringLiteral("-2CH"));
    CDigitizer d(board, 1, &tables);
    // On a model without streaming the request is refused silently and the value stays 0. The item
    // is still listed, so the count is 2 on every row.
    d.m_OperatingMode.SetValue(QStringLiteral("Streaming"));
    QCOMPARE(d.m_OperatingMode.Value(), streaming);
    QCOMPARE(d.m_OperatingMode.NumItem(), 2);
  }

  void DbsInstancesPerChannel() {
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"));
    board.m_NumDBSInstances = 5;
    CDigitizer d(board, 1, &tables);
    // 5 / 2 truncates to 2: every channel has its baseline bag.
    QVERIFY(d.m_vecChannel[0]->m_pDBS);
    ZYNdescriptor none = SimulatedBoard(QStringLiteral("ZYN21AC"), 2, QStringLiteral("-2X"));
    // 1 / 2 truncates to 0 instances per channel, so no baseline bag is made.
    none.m_NumDBSInstances = 1;
    CDigitizer e(none, 1, &tables);
    QVERIFY(!e.m_vecChannel[0]->m_pDBS);
  }

  // The digitizer's reach into its children: the trigger learns the active
  // channels, the horizontal bags hear the operating mode.
  void SinksBetweenBags() {
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN5DC"), 1, QStringLiteral("-1CH"));
    CDigitizer d(board, 1, &tables);
    // The trigger lists only the active channels: with one channel on this model that is INX,
    // although there are more channel bags than that.
    QCOMPARE(d.m_pTrigger->m_vecChannelSources.size(), size_t(1));
    QCOMPARE(d.m_pTrigger->m_vecChannelSources[0]->Name(), QStringLiteral("INX"));
    // A fresh bag is already marked, so without this the check of "Top" would pass whatever the
    // channel did.
    d.m_pTrigger->ClearChanged(false);
    d.m_vecChannel[1]->m_DcOffset.SetValue(0.1);
    QVERIFY(d.m_pTrigger->IsChanged(QStringLiteral("Top")));
    d.m_pHorizontal->ClearChanged(false);
    // Item 1 is not selectable on this model, so its flag is cleared first; otherwise the next
    // line would leave the mode at 0.
    d.m_OperatingMode.SetItemFlag(1, 0);
    d.m_OperatingMode.SetValue(1);
    QVERIFY(d.m_pHorizontal->IsChanged(QStringLiteral("Operating mode")));
    QVERIFY(!(d.m_pHorizontal->m_InfiniteNumRecords.Flag() & 0x4));
  }

  // "Status" is the driver's own report and marks nothing; "Error" does.
  void StatusOutsideTheChangedSet() {
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CDigitizer d(board, 1, &tables);
    // Starts from a bag without marks, so that what follows is due to the two writes alone.
    d.ClearChanged(false);
    d.m_Status.SetValue(4, true);
    QVERIFY(!d.HasChanges(false));
    d.m_Error.SetValue(2, true);
    QVERIFY(d.IsChanged(QStringLiteral("Error")));
  }

  void Driver() {
    CHWDefinition tables;
    ZYNdescriptor board = SimulatedBoard(QStringLiteral("ZYN43"), 2, QStringLiteral("-2CH"));
    CDigitizer d(board, 1, &tables);
    // Without a driver the bag answers as disabled, with both states 0, and the two calls below
    // must return without touching the null pointer.
    QVERIFY(!d.IsEnabled());
    QCOMPARE(d.GetAcqState(), 0);
    QCOMPARE(d.GetErrorState(), 0);
    d.ApplyEnable();
    d.UpdateStatus(true);
    BareDriver driver(&d);
    d.m_pDriver = &driver;
    // "Enable" is on by default, so the first call with a driver attached switches it on.
    d.ApplyEnable();
    QVERIFY(d.IsEnabled());
    d.m_Enable.SetValue(0);
    d.ApplyEnable();
    QVERIFY(!d.IsEnabled());
    // Two different words, so that a mix-up of state and error would show. The getters pass them
    // on at once, while m_Status and m_Error follow only in UpdateStatus.
    driver.SetAcqStateWord(7);
    driver.SetErrorStateWord(6);
    QCOMPARE(d.GetAcqState(), 7);
    QCOMPARE(d.GetErrorState(), 6);
    {
      // The worker holds the lock: the status write waits for the next tick.
      CReadLocker worker(d.GetSetupLock());
      // Must give up rather than wait: this same thread holds the read lock, so a blocking write
      // lock would never return.
      d.UpdateStatus(false);
      QCOMPARE(d.m_Status.Value(), 0);
    }
    // The inner scope has released the lock, so the same call now gets through and copies both
    // words.
    d.UpdateStatus(false);
    QCOMPARE(d.m_Status.Value(), 7);
    QCOMPARE(d.m_Error.Value(), 6);
    // Proves that UpdateStatus gave its write lock back. The lock taken by the attempt itself has
    // to be released by hand.
    QVERIFY(d.m_SetupLock.TryLockForWrite());
    d.m_SetupLock.UnlockWrite();
    // The driver was declared after the bag and is destroyed first, so the bag must not keep a
    // pointer to it.
    d.m_pDriver = nullptr;
  }
};

// Bags need no window, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(DigitizerTest)
#include "digitizer_test.moc"
