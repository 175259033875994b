// The seven catalogues compiled into the program: each carries every text of
// the table in its context and reads as English, but names its own language
// for "English" in context "MainWindow".
#include <Resources.h>

#include <QFile>
#include <QSet>
#include <QTest>
#include <QTranslator>

namespace {
struct Text {
  QString context, source;
};

// Parses the table file: one entry per line, context and source parted by a tab. If the file can't
// be opened the list is empty, which fails the context count in catalogues() and the first count
// in tableCounts().
QList<Text> tableTexts() {
  QList<Text> out;
  QFile f(QStringLiteral(CATALOGUE_TEXTS));
  if (!f.open(QIODevice::ReadOnly))
    return out;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    // Only the first tab splits the line; any later one stays in the source text.
    const int tab = line.indexOf('\t');
    QString source = line.mid(tab + 1);
    // Entries end at a line break, so a break inside a text is stored as backslash and n and
    // restored here.
    source.replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\");
    out << Text{line.left(tab), source};
  }
  return out;
}
} // namespace

class LanguagesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { InitZynUpdaterGuiResources(); }

  void catalogues_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("ownName");
    QTest::newRow("en") << "en.qm" << "English";
    QTest::newRow("fr") << "fr.qm" << "Français";
    QTest::newRow("ge") << "ge.qm" << "Deutsch";
    QTest::newRow("jp") << "jp.qm" << "日本語";
    QTest::newRow("sv-se") << "sv-se.qm" << "Svenska";
    QTest::newRow("zh-cn") << "zh-cn.qm" << "简体中文";
    QTest::newRow("zh-tw") << "zh-tw.qm" << "繁體中文";
  }
  void catalogues() {
    QFETCH(QString, file);
    QFETCH(QString, ownName);
    QTranslator translator;
    QVERIFY(translator.load(":/languages/" + file));
    const QList<Text> texts = tableTexts();
    QSet<QString> contexts;
    for (const Text& t : texts) {
      contexts << t.context;
      // Both parts must match: "English" in another context still has to come back unchanged.
      const bool own = t.context == "MainWindow" && t.source == "English";
      // A count of 1 picks the singular form, -1 means no count. QTranslator leaves "%n" in its
      // result, so it still compares equal to the source.
      const QString got = translator.translate(t.context.toLatin1(), t.source.toUtf8(), nullptr,
                                               t.source.contains("%n") ? 1 : -1);
      // A text the catalogue lacks comes back as a null string and fails here.
      QVERIFY2(got == (own ? ownName : t.source), qPrintable(t.context + ": " + t.source + " -> " + got));
    }
    // Also catches an empty table, for which the loop above checks nothing.
    QCOMPARE(contexts.size(), 11);
    // A text of the table's context but not in it is not translated.
    QVERIFY(translator.translate("MainWindow", "Not a text of the program").isEmpty());
  }

  void tableCounts() {
    QMap<QString, int> counts;
    for (const Text& t : tableTexts())
      ++counts[t.context];
    // value() gives 0 for an absent context, so a lost one fails too.
    QCOMPARE(counts.value("DockWidget"), 20);
    QCOMPARE(counts.value("FramedWidget"), 8);
    QCOMPARE(counts.value("QTimeSpanPrivate"), 8);
    QCOMPARE(counts.value("QFileSystemModel"), 5);
    QCOMPARE(counts.value("RecentFilesDelegate"), 2);
    QCOMPARE(counts.value("Editor"), 1);
    QCOMPARE(counts.value("QxtSpanSlider"), 1);
  }
};

QTEST_MAIN(LanguagesTest)
#include "languages_test.moc"
