// The nine compiled-in hardware tables, their reader and the row selection
// with its typed getters.
#include <acquisition/CCsvReader.h>
#include <acquisition/CHWDefinition.h>

#include <shell/ShellConstants.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Items are joined without quoting, so {"a;b"} and {"a", "b"} give the same text. An empty list
// gives an empty string, which is why Ask checks for emptiness before it joins.
QString Join(const std::vector<QString>& items) {
  QStringList list;
  for (const QString& item : items)
    list << item;
  return list.join(QLatin1Char(';'));
}

// Each number goes through double and is printed with up to 12 significant digits, so 0.5, 0 and 3
// become "0.5;0;3" and -3e-10 stays "-3e-10". An expected qint64 of more than 12 digits would come
// out rounded.
template <class T>
QString JoinNumbers(const std::vector<T>& items) {
  QStringList list;
  for (T item : items)
    list << QString::number(double(item), 'g', 12);
  return list.join(QLatin1Char(';'));
}

// The getter's answer as "result:value"; the value shows "untouched" when
// the getter left its output alone.
QString Ask(const CHWDefinition& d, const QString& kind, const QString& column) {
  const QString untouched = QStringLiteral("untouched");
  int result = 0;
  QString value;
  if (kind == QLatin1String("str")) {
    QString v = untouched;
    result = d.GetString(column, v);
    value = v;
  } else if (kind == QLatin1String("int")) {
    // A marker, not a default: a getter that really read -77 would show as untouched, so an
    // expected answer in the numeric branches must not be -77.
    int v = -77;
    result = d.GetInt(column, v);
    value = v == -77 ? untouched : QString::number(v);
  } else if (kind == QLatin1String("dbl")) {
    double v = -77;
    result = d.GetDouble(column, v);
    value = v == -77 ? untouched : QString::number(v, 'g', 12);
  } else if (kind == QLatin1String("i64")) {
    qint64 v = -77;
    result = d.GetInt64(column, v);
    value = v == -77 ? untouched : QString::number(v);
  } else if (kind == QLatin1String("bool")) {
    // A bool has no spare value to serve as a marker, so the result code decides how the value is
    // read. On 0 it is shown as it is; otherwise a value still true counts as untouched and false
    // as changed.
    bool v = true;
    result = d.GetBool(column, v);
    value =
        result ? (v ? untouched : QStringLiteral("changed")) : (v ? QStringLiteral("true") : QStringLiteral("false"));
  } else if (kind == QLatin1String("slist")) {
    // The lists start empty and have no other marker, so a getter that succeeds with an empty list
    // shows as "0:untouched".
    std::vector<QString> v;
    result = d.GetStringList(column, v);
    value = v.empty() ? untouched : Join(v);
  } else if (kind == QLatin1String("dlist")) {
    std::vector<double> v;
    result = d.GetDoubleList(column, v);
    value = v.empty() ? untouched : JoinNumbers(v);
  } else if (kind == QLatin1String("ilist")) {
    std::vector<int> v;
    result = d.GetIntList(column, v);
    value = v.empty() ? untouched : JoinNumbers(v);
  } else if (kind == QLatin1String("i64list")) {
    std::vector<qint64> v;
    result = d.GetInt64List(column, v);
    value = v.empty() ? untouched : JoinNumbers(v);
  } else if (kind == QLatin1String("blist")) {
    std::vector<bool> v;
    result = d.GetBoolList(column, v);
    QStringList bits;
    for (bool b : v)
      bits << (b ? QStringLiteral("1") : QStringLiteral("0"));
    value = v.empty() ? untouched : bits.join(QLatin1Char(';'));
  }
  // A kind that matches no branch ends here as "0:" with nothing after it. No row of Lookup_data
  // expects that, so a misspelt kind fails the comparison instead of passing unnoticed.
  return QString::number(result) + QLatin1Char(':') + value;
}

} // namespace

// Each test that needs the tables makes its own CHWDefinition, so no selection carries over from
// one test or data row to the next and the tests can run in any order.
class HWDefinitionTest : public QObject {
  Q_OBJECT
private slots:
  // The resources are the tables byte for byte: LF only, a final LF, no
  // empty line, every row as wide as its header.
  void TablesAsCompiledIn_data() {
    // QFETCH finds these columns by name and type, so both must agree with the variables in
    // TablesAsCompiledIn.
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("columns");
    // Data rows only, without the header: the Digitizer table counts 9 here and has 10 rows once
    // it is read.
    QTest::addColumn<int>("rows");
    // Lower-case hex, as toHex writes it. A deliberate edit of a table needs a new digest here,
    // and new counts if its shape changed.
    QTest::addColumn<QByteArray>("sha256");
    QTest::newRow("Digitizer") << 1 << 9 << 9
                               << QByteArray("10fd8956ddd153ecb0b281fa6c299c210c4af91557c9ffb1c8d74e5119167844");
    QTest::newRow("Channel") << 2 << 12 << 27
                             << QByteArray("c60e27d9566657359669c4038fb7138a30a57c8b2e2a210610c3631467008001");
    QTest::newRow("Horizontal") << 3 << 9 << 39
                                << QByteArray("5fd0edde36bf708b4f88bcef4867879361b96afa530f41062e4dc8782b849914");
    QTest::newRow("Clock") << 4 << 17 << 9
                           << QByteArray("d6628d255ae8d6e98568b6e074fbb3e8e88f970f723e77a279e536066988f042");
    QTest::newRow("Trigger") << 5 << 19 << 21
                             << QByteArray("c9669de2d178c56939c7834810dac9e3348e21d87b6b92bff27a8ae079d2d493");
    QTest::newRow("DDC") << 6 << 2 << 4
                         << QByteArray("f03abce8db0235da8e32828966fb7f5db359ffc9a110de5801e73845c1357355");
    QTest::newRow("PulseGenerator") << 7 << 2 << 3
                                    << QByteArray("85e0fe1cf0575a2d2402fe60bf36e316a675145f6072c7c4c9dcbfa27e81d167");
    QTest::newRow("PeriodicEvent") << 8 << 2 << 3
                                   << QByteArray("b6ece1de8aea19034f96c1e6e1867125907b374ab6097052e02f4e372d793a31");
    QTest::newRow("OutputPort") << 9 << 3 << 3
                                << QByteArray("f0474eddf22ba060b9b1a9527b47464dae5dbfab9c270bdd35b5c644418bfe0f");
  }
  void TablesAsCompiledIn() {
    QFETCH(int, table);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QByteArray, sha256);
    // The same number picks the raw file here and the parsed table below, so the digest and the
    // counts speak of the same table.
    QFile file(g_HWDefinitionFiles.value(table));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The digest is compared before the shape. QCOMPARE leaves the function when it fails, so
    // after an edit to a table the checks below are not reached until the digest agrees again.
    QCOMPARE(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), sha256);
    QVERIFY(bytes.endsWith('\n'));
    QVERIFY(!bytes.contains('\r'));
    QVERIFY(!bytes.contains("\n\n"));
    CHWDefinition d;
    const CHWDefinition::Table& t = d.RawTable(table);
    // The reader keeps the header as row 0, hence one row more than the data rows.
    QCOMPARE(int(t.size()), rows + 1);
    for (const auto& row : t)
      QCOMPARE(int(row.size()), columns);
    // The reader does not strip the line end, so the last cell of the last row still carries it.
    // Code that takes the last column of a row has to trim it first.
    QVERIFY(t.back().back().endsWith(QLatin1Char('\n')));
  }

  // The byte-order mark goes, blanks stay for the consumers to trim.
  void CellsKeepTheirBlanks() {
    CHWDefinition d;
    // Row 0 is the header. Had the byte-order mark stayed, this cell would not equal the plain
    // name and a search for the column Model would miss it.
    QCOMPARE(d.RawTable(4)[0][0], QStringLiteral("Model"));
    QCOMPARE(d.RawTable(1)[0][0], QStringLiteral("Model "));
    // The blank belongs to the header cell as stored, yet the column is found under its name
    // without the blank; the "header blank trimmed" row of Lookup_data covers that side.
    QCOMPARE(d.RawTable(5)[0][8], QStringLiteral("BackplaneOutSrcRange "));
    QCOMPARE(d.RawTable(2)[5][1], QStringLiteral(" -2C"));
    QCOMPARE(d.RawTable(3)[1][1], QStringLiteral("-1CH"));
  }

  void Reader_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The expected rows as text: each row stands in square brackets and a bar parts its cells,
    // while line ends appear as themselves. Two rows of two cells and one cell read "[a|
    // b\n][c\n]".
    QTest::addColumn<QString>("cells");
    QTest::newRow("line end stays on the last cell") << QByteArray("a, b\nc\n") << "[a| b\n][c\n]";
    QTest::newRow("no final line end") << QByteArray("a,b") << "[a|b]";
    // A \x escape takes in every hex digit that follows it, so the letters after the marks must
    // not be a to f. With x and y the escape ends where the mark ends.
    QTest::newRow("mark dropped per cell") << QByteArray("\xEF\xBB\xBFx,\xEF\xBB\xBFy") << "[x|y]";
    // The length is given because a QByteArray made from a plain literal would stop at the NUL.
    // The 7 bytes are a, b, NUL, c, d, comma and e; the reader drops "cd" but still starts a new
    // cell at the comma.
    QTest::newRow("NUL ends a cell") << QByteArray("ab\0cd,e", 7) << "[ab|e]";
    // Two commas make three cells, and the third holds nothing but the line end.
    QTest::newRow("empty cells") << QByteArray(",,\n") << "[||\n]";
    QTest::newRow("CR kept") << QByteArray("a\r\n") << "[a\r\n]";
    QTest::newRow("UTF-8") << QByteArray("\xC3\xA9,1") << QString::fromUtf8("[\xC3\xA9|1]");
  }
  void Reader() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, cells);
    CCsvReader::Rows rows;
    CCsvReader::ReadBytes(bytes, rows);
    // The rows are written back in the notation of the data table. Join puts semicolons between
    // the cells and the replacement turns them into bars, so a semicolon inside a test cell would
    // look like a cell border.
    QString seen;
    for (const auto& row : rows)
      seen += QLatin1Char('[') + Join(row).replace(QLatin1Char(';'), QLatin1Char('|')) + QLatin1Char(']');
    QCOMPARE(seen, cells);
  }

  void ReaderLeavesRowsOfAMissingFile() {
    QTemporaryDir dir;
    CCsvReader::Rows rows{{QStringLiteral("kept")}};
    // The temporary directory is new and empty, so the file cannot exist. The row put in
    // beforehand must survive, which means that a caller who reuses a container still sees the old
    // rows after a failed read.
    CCsvReader().ReadFile(dir.filePath(QStringLiteral("absent.csv")), rows);
    QCOMPARE(int(rows.size()), 1);
    // Blanks, tabs, CR and LF go at both ends, while the blank between x and y stays.
    QCOMPARE(CCsvReader::Trim(QStringLiteral(" \t x y\r\n")), QStringLiteral("x y"));
  }

  void Lookup_data() {
    // The first four columns are the arguments of Select, the next two say which getter to ask for
    // which column, and the last is the text Ask returns. In it 0 means that the getter found
    // something and 1 that it did not.
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("answer");
    // This row and those up to "unknown firmware: last row rate" keep model and options and change
    // only the firmware. SampleSteps is 144 for FWMVR, 16 for no firmware and 8 for one the table
    // does not name, so an unknown firmware still selects a row instead of failing.
    QTest::newRow("FWMVR row") << 3 << "ZYN21AC"
                               << "-2X"
                               << "FWMVR"
                               << "int"
                               << "SampleSteps"
                               << "0:144";
    // Asked as a string, the cell keeps the spelling of the table, here with an exponent and two
    // decimals.
    QTest::newRow("FWMVR row rate") << 3 << "ZYN21AC"
                                    << "-2X"
                                    << "FWMVR"
                                    << "str"
                                    << "MaxSamplingRate"
                                    << "0:2.00E+09";
    QTest::newRow("standard firmware") << 3 << "ZYN21AC"
                                       << "-2X"
                                       << ""
                                       << "int"
                                       << "SampleSteps"
                                       << "0:16";
    QTest::newRow("unknown firmware: last row") << 3 << "ZYN21AC"
                                                << "-2X"
                                                << "FWXYZ"
                                                << "int"
                                                << "SampleSteps"
                                                << "0:8";
    QTest::newRow("unknown firmware: last row rate") << 3 << "ZYN21AC"
                                                     << "-2X"
                                                     << "FWXYZ"
                                                     << "str"
                                                     << "MaxSamplingRate"
                                                     << "0:1.00E+09";
    // The options differ from "-2X-VG" in order and have blanks around them, and still select a
    // row.
    QTest::newRow("options in any order") << 2 << "ZYN21DC"
                                          << " -VG-2X "
                                          << ""
                                          << "slist"
                                          << "Scale"
                                          << "0:5 Vpp;2.5 Vpp;1 Vpp;500 mVpp";
    QTest::newRow("empty cell passed over") << 2 << "ZYN21DC"
                                            << "-2X-VG"
                                            << ""
                                            << "slist"
                                            << "ChannelName"
                                            << "0:A;B";
    QTest::newRow("empty pattern fits") << 3 << "ZYN6"
                                        << ""
                                        << ""
                                        << "str"
                                        << "MaxSamplingRate"
                                        << "0:1.00E+09";
    // The row before makes the same selection and gets a rate, so the 1 here speaks for the cell
    // and not for the selection: an empty cell counts as missing and the output is left alone.
    QTest::newRow("matched row empty: missing") << 3 << "ZYN6"
                                                << ""
                                                << ""
                                                << "dlist"
                                                << "SampleRateRange"
                                                << "1:untouched";
    QTest::newRow("four-channel ZYN6") << 3 << "ZYN6"
                                       << "-4CH"
                                       << ""
                                       << "dlist"
                                       << "SampleRateRange"
                                       << "0:1;2;4;8";
    // The semicolon at the end of the cell does not add a fourth number.
    QTest::newRow("trailing semicolon") << 5 << "ZYN5WB"
                                        << ""
                                        << ""
                                        << "dlist"
                                        << "SYNCLevel"
                                        << "0:0.5;0;3";
    QTest::newRow("FALSE") << 9 << "ZYN47"
                           << ""
                           << ""
                           << "bool"
                           << "HasGPIO50ohm"
                           << "0:false";
    QTest::newRow("TRUE") << 1 << "ZYN6"
                          << ""
                          << ""
                          << "bool"
                          << "HasTrigger"
                          << "0:true";
    QTest::newRow("empty bool") << 1 << "ZYN6"
                                << ""
                                << ""
                                << "bool"
                                << "HasVoltageProtection"
                                << "1:untouched";
    // A result of 0 says that the cell was found, not that its text is a valid int. The exponent
    // text gives 0 as an int, while GetInt64 in the next row makes 2000000000 of the same cell.
    QTest::newRow("int of exponent text") << 3 << "ZYN19DC"
                                          << "-2C"
                                          << ""
                                          << "int"
                                          << "HWMemory"
                                          << "0:0";
    QTest::newRow("int64 of exponent text") << 3 << "ZYN19DC"
                                            << "-2C"
                                            << ""
                                            << "i64"
                                            << "HWMemory"
                                            << "0:2000000000";
    QTest::newRow("int64 beyond int") << 3 << "ZYN43"
                                      << "-1CH"
                                      << ""
                                      << "i64"
                                      << "MaxSamples"
                                      << "0:2147483648";
    // 2147483648 is one more than the largest 32-bit int, 2147483647, so the int getter gives 0,
    // again with result 0. Columns that can grow this large need GetInt64.
    QTest::newRow("int of text beyond int") << 3 << "ZYN43"
                                            << "-1CH"
                                            << ""
                                            << "int"
                                            << "MaxSamples"
                                            << "0:0";
    QTest::newRow("double with exponent") << 4 << "ZYN6"
                                          << ""
                                          << ""
                                          << "dlist"
                                          << "ReferenceDelayRange"
                                          << "0:-3e-10;3e-10";
    QTest::newRow("header blank trimmed") << 5 << "ZYN19DC"
                                          << "-2C"
                                          << ""
                                          << "slist"
                                          << "BackplaneOutSrcRange"
                                          << "0:Internal;Event;Level;Blocking;TRIG;SYNC";
    // The header cell of this table is "Model " with its blank, and still the name with the blank
    // finds nothing. The header is trimmed before the comparison and the caller's text is not.
    QTest::newRow("caller's name not trimmed") << 1 << "ZYN6"
                                               << ""
                                               << ""
                                               << "str"
                                               << "Model "
                                               << "1:untouched";
    QTest::newRow("value read as a pattern") << 6 << "ZYN21AC"
                                             << ""
                                             << ""
                                             << "int"
                                             << "Num Coefficient"
                                             << "0:15";
    QTest::newRow("clock table after its mark") << 4 << "ZYN43"
                                                << ""
                                                << ""
                                                << "str"
                                                << "ClockString"
                                                << "0:CREF";
    QTest::newRow("model is case-sensitive") << 1 << "zyn6"
                                             << ""
                                             << ""
                                             << "str"
                                             << "Family"
                                             << "1:untouched";
    QTest::newRow("unknown column") << 1 << "ZYN6"
                                    << ""
                                    << ""
                                    << "str"
                                    << "Colour"
                                    << "1:untouched";
    // The tables are numbered 1 to 9. Selecting a number beyond them is allowed and leaves nothing
    // selected, so the getters answer 1.
    QTest::newRow("no such table") << 10 << "ZYN6"
                                   << ""
                                   << ""
                                   << "str"
                                   << "Model"
                                   << "1:untouched";
    QTest::newRow("int list") << 2 << "ZYN5DC"
                              << "-1CH"
                              << ""
                              << "ilist"
                              << "Active"
                              << "0:0;1;0";
    QTest::newRow("bool list: only 1") << 2 << "ZYN5DC"
                                       << "-2CH"
                                       << ""
                                       << "blist"
                                       << "Active"
                                       << "0:1;0;1";
    QTest::newRow("int64 list") << 5 << "ZYN19DC"
                                << "-2C"
                                << ""
                                << "i64list"
                                << "TRIGDelayIntRange"
                                << "0:0;0;37";
  }
  void Lookup() {
    QFETCH(int, table);
    QFETCH(QString, model);
    QFETCH(QString, options);
    QFETCH(QString, firmware);
    QFETCH(QString, kind);
    QFETCH(QString, column);
    QFETCH(QString, answer);
    CHWDefinition d;
    // Select takes model and options by reference and trims them in place, so they have to be
    // variables and may differ from the fetched data afterwards.
    d.Select(table, model, options, firmware);
    QCOMPARE(Ask(d, kind, column), answer);
  }

  void SelectionIsState() {
    CHWDefinition d;
    // Before the first Select there is no row, and a getter answers as it does for a missing
    // column.
    QCOMPARE(Ask(d, QStringLiteral("str"), QStringLiteral("Model")), QStringLiteral("1:untouched"));
    QString model = QStringLiteral(" ZYN6 ");
    QString options = QStringLiteral(" -4CH\t");
    // The caller's own variables come back trimmed, the tab included, as the next two lines check.
    d.Select(3, model, options, QString());
    QCOMPARE(model, QStringLiteral("ZYN6"));
    QCOMPARE(options, QStringLiteral("-4CH"));
    // A copy keeps the selection and goes its own way.
    CHWDefinition copy = d;
    QString other = QStringLiteral("ZYN43");
    QString none;
    copy.Select(7, other, none, QString());
    QCOMPARE(Ask(copy, QStringLiteral("int"), QStringLiteral("PulseLen")), QStringLiteral("0:16"));
    // The original still answers from table 3 after the copy went to table 7. The rate of 2.00E+09
    // also shows that "-4CH" took part in the selection, since ZYN6 without options gives
    // 1.00E+09.
    QCOMPARE(Ask(d, QStringLiteral("str"), QStringLiteral("MaxSamplingRate")), QStringLiteral("0:2.00E+09"));
    QCOMPARE(Ask(copy, QStringLiteral("str"), QStringLiteral("MaxSamplingRate")), QStringLiteral("1:untouched"));
  }
};

// The tests use no widgets, so this main makes a QCoreApplication and runs without a display. The
// moc file is included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(HWDefinitionTest)
#include "hwdefinition_test.moc"
