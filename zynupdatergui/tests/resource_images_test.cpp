// Every picture the program names is bundled: each resource path written in
// its sources opens and, for an image, decodes; and on the window as main
// builds it no button that shows only a picture (names put together at run
// time included) is blank.
#include "monitor/MonitorPanel.h"
#include "shell/MainWindow.h"
#include "shell/ProgramStart.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolButton>

namespace {

struct Reference {
  QString path, where;
};

// Literal resource paths naming a file, outside the tests; a path put
// together with arg() ("%1") is left to the window check.
QList<Reference> ReferencedResources() {
  static const QRegularExpression literal(QStringLiteral("\"(:/{1,2}[^\"%]*\\.[A-Za-z]+)\""));
  const QString root = QStringLiteral(PROGRAM_SOURCES);
  QList<Reference> out;
  QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString relative = QDir(root).relativeFilePath(file);
    if (relative.startsWith(QLatin1String("tests/")))
      continue;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
      continue;
    QTextStream in(&source);
    for (int line = 1; !in.atEnd(); ++line) {
      const QString text = in.readLine();
      auto match = literal.globalMatch(text);
      while (match.hasNext())
        out.append({match.next().captured(1), QStringLiteral("%1:%2").arg(relative).arg(line)});
    }
  }
  return out;
}

bool IsImage(const QString& path) {
  static const QStringList suffixes{QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("ico"),
                                    QStringLiteral("cur")};
  return suffixes.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

} // namespace

class ResourceImagesTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { SetUpApplication(); }

  void referencedResourceIsBundled_data() {
    QTest::addColumn<QString>("path");
    const QList<Reference> references = ReferencedResources();
    // The program names several dozen; fewer means the scan looked in the wrong place.
    QVERIFY2(references.size() > 50, qPrintable(QString::number(references.size())));
    for (const Reference& r : references)
      QTest::newRow(qPrintable(r.where + QLatin1Char(' ') + r.path)) << r.path;
  }
  void referencedResourceIsBundled() {
    QFETCH(QString, path);
    QVERIFY(QFile::exists(path));
    if (IsImage(path)) {
      QImageReader reader(path);
      const QImage image = reader.read();
      QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    }
  }

  void noPictureOnlyButtonIsBlank() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
    qputenv("HOME", dir.filePath("home").toLocal8Bit());
    MonitorPanel::programFolder() = dir.path();
    MainWindow window;
    window.applyStartupLayout();
    // All widgets: the explorer lives in a menu's widget action, not under the window.
    QStringList blank;
    int checked = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* button = qobject_cast<QToolButton*>(widget);
      // A tab bar's scroll buttons get their arrows once it is laid out.
      if (!button || qobject_cast<QTabBar*>(button->parentWidget()) || button->arrowType() != Qt::NoArrow ||
          (!button->text().isEmpty() && button->toolButtonStyle() != Qt::ToolButtonIconOnly))
        continue;
      ++checked;
      if (button->icon().availableSizes().isEmpty())
        blank << QStringLiteral("%1 in %2 (%3)")
                     .arg(QLatin1String(button->metaObject()->className()),
                          button->parentWidget() ? QLatin1String(button->parentWidget()->metaObject()->className())
                                                 : QLatin1String("-"),
                          button->toolTip().left(40));
    }
    QVERIFY2(checked > 40, qPrintable(QString::number(checked)));
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QStringLiteral("; "))));
  }
};

QTEST_MAIN(ResourceImagesTest)
#include "resource_images_test.moc"
