// The program's fixed vocabulary, shared by its windows and setup bags.
// Built before main runs and never changed.
#pragma once

#include <QColor>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <map>
#include <vector>

extern const QStringList g_AcqStateNames;
extern const QStringList g_AcqStatusIcons;
extern const QStringList g_AcqErrorNames;

extern const QMap<QString, int> g_ModelMap;
extern const QMap<QString, int> g_OptionMap;
extern const QMap<QString, int> g_InterfaceMap;

extern const QMap<int, QString> g_HWDefinitionFiles;

extern const QStringList g_LogTypeNames;

extern const QVector<QColor> g_CurveColors;
extern const std::vector<QString> g_AxisModeNames;

extern const QString g_ClockDiagramImage;
extern const QString g_TriggerDiagramImage;
extern const QString g_DBSDiagramImage;
extern const QString g_UserLogicFilterDiagramImage;
extern const QString g_ChannelTriggerDiagramImage;
extern const QString g_PortDiagramImage;
extern const QString g_FunctionsDiagramImage;
extern const QString g_EventSourceDiagramImage;

extern const std::map<QString, QRect> g_TriggerEdgeRects;

// Full-scale ranges in volts peak-to-peak; a text that is no key reads 0.0.
extern const std::map<QString, double> g_InputRangeMap;
extern const std::map<QString, double> g_EventInputRangeMap;
// Keyed as the clock tables spell the unit ("10 MHz").
extern const std::map<QString, double> g_RefFrequencyMap;

extern const std::vector<QString> g_EmptyItemList;

extern const char g_H5StrDataMember[];
extern const char g_H5DblDataMember[];

// The value of key in map, 0.0 when it is none.
double RangeValue(const std::map<QString, double>& map, const QString& key);
