#include "shell/ProgramStart.h"

#include "Resources.h"
#include "plot/QtVarnPlotItemDefaults.h"
#include "plots/QtVarnPlotSettings.h"

#include <QApplication>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QTextEdit>
#include <QVector>

Q_DECLARE_METATYPE(QList<QTextEdit::ExtraSelection>)

void SetUpApplication() {
  InitZynUpdaterGuiResources();
  QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
  // Registering a container also registers its sequential view.
  qRegisterMetaType<QVector<qint32>>("QVector<qint32>");
  qRegisterMetaType<QVector<qint64>>("QVector<qint64>");
  qRegisterMetaType<QSet<QString>>("QSet<QString>");
  qRegisterMetaType<QList<QTextEdit::ExtraSelection>>("QList<QTextEdit::ExtraSelection>");
  qRegisterMetaType<QtVarnPlotItemDefaults>("QtVarnPlotItemDefaults");
  RegisterPlotSettingsType();
  QCoreApplication::setOrganizationName(QStringLiteral("KRVX"));
  QCoreApplication::setApplicationName(QStringLiteral("zynassist"));
  QCoreApplication::setApplicationVersion(QStringLiteral("20231"));
}
