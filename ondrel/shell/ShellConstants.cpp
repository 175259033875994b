/*
 * Defines the fixed lists and maps, and one lookup over the range maps. A const object at
 * namespace scope is private to its file unless declared extern before, so the include of
 * ShellConstants.h is what lets other files link to these. The containers are filled by dynamic
 * initialisation, whose order between files is not fixed, so a static initialiser in another file
 * must not read them. In the lists, position alone links a text to its number.
 */
#include "ShellConstants.h"

#define ONDREL_ACQ_STATE(name, icon) QStringLiteral(name),
const QStringList g_AcqStateNames = {
#include "AcqStates.def"
};
#define ONDREL_ACQ_STATE(name, icon) QStringLiteral(icon),
const QStringList g_AcqStatusIcons = {
#include "AcqStates.def"
};

// Position is the error's number: "Loading Setup Failed" is 1 and "Arithmetic Overflow" is 9, so
// an insertion in the middle renumbers what follows.
const QStringList g_AcqErrorNames = {
    QString(),
    QStringLiteral("Loading Setup Failed"),
    QStringLiteral("Arming Failed"),
    QStringLiteral("Triggering Failed"),
    QStringLiteral("Reading Data Failed"),
    QStringLiteral("Stopping Failed"),
    QStringLiteral("Record Lost"),
    QStringLiteral("Buffer Starving"),
    QStringLiteral("Data Lost"),
    QStringLiteral("Arithmetic Overflow"),
};

const QMap<QString, int> g_ModelMap = {
    {QStringLiteral("ZYN5DC"), 1},  {QStringLiteral("ZYN5WB"), 2},  {QStringLiteral("ZYN6"), 3},
    {QStringLiteral("ZYN19DC"), 4}, {QStringLiteral("ZYN21AC"), 5}, {QStringLiteral("ZYN21DC"), 6},
    {QStringLiteral("ZYN43"), 7},   {QStringLiteral("ZYN44"), 8},   {QStringLiteral("ZYN47"), 9},
};

const QMap<QString, int> g_OptionMap = {
    {QStringLiteral("1X"), 1}, {QStringLiteral("2A"), 2}, {QStringLiteral("2C"), 3},   {QStringLiteral("2X"), 4},
    {QStringLiteral("4A"), 5}, {QStringLiteral("4C"), 6}, {QStringLiteral("PXIe"), 7},
};

// The Simulator has number 0, which QMap::value also returns for a missing key; check contains()
// where the two must differ. The models and options start at 1.
const QMap<QString, int> g_InterfaceMap = {
    {QStringLiteral("Simulator"), 0}, {QStringLiteral("USB"), 1},  {QStringLiteral("USB3"), 2},
    {QStringLiteral("PXI"), 3},       {QStringLiteral("MTCA"), 4},
};

const QMap<int, QString> g_HWDefinitionFiles = {
    {1, QStringLiteral(":/Resources/HWDefinitions/DigitizerDefinition.csv")},
    {2, QStringLiteral(":/Resources/HWDefinitions/ChannelDefinition.csv")},
    {3, QStringLiteral(":/Resources/HWDefinitions/HorizontalDefinition.csv")},
    {4, QStringLiteral(":/Resources/HWDefinitions/ClockDefinition.csv")},
    {5, QStringLiteral(":/Resources/HWDefinitions/TriggerDefinition.csv")},
    {6, QStringLiteral(":/Resources/HWDefinitions/DDCDefinition.csv")},
    {7, QStringLiteral(":/Resources/HWDefinitions/PulseGeneratorDefinition.csv")},
    {8, QStringLiteral(":/Resources/HWDefinitions/PeriodicEventDefinition.csv")},
    {9, QStringLiteral(":/Resources/HWDefinitions/OutputPortDefinition.csv")},
};

const QStringList g_LogTypeNames = {QStringLiteral("Debug"), QStringLiteral("Information"), QStringLiteral("Warning"),
                                    QStringLiteral("Error")};

// Eight colours; a curve number beyond 7 has to be wrapped, as 9 % 8 gives entry 1.
const QVector<QColor> g_CurveColors = {
    QColor(255, 255, 0), QColor(255, 0, 128),  QColor(0, 255, 255), QColor(0, 255, 0),
    QColor(255, 195, 0), QColor(255, 97, 140), QColor(0, 195, 255), QColor(156, 203, 33),
};
const std::vector<QString> g_AxisModeNames = {QStringLiteral("Independent"), QStringLiteral("Common")};

const QString g_ClockDiagramImage = QStringLiteral(":/Resources/ClockDiagram");
const QString g_TriggerDiagramImage = QStringLiteral(":/Resources/TriggerDiagram");
const QString g_DBSDiagramImage = QStringLiteral(":/Resources/DBSDiagram.jpg");
const QString g_UserLogicFilterDiagramImage = QStringLiteral(":/Resources/UserLogicFilterDiagram.jpg");
const QString g_ChannelTriggerDiagramImage = QStringLiteral(":/Resources/ChannelTriggerDiagram");
const QString g_PortDiagramImage = QStringLiteral(":/Resources/PortDiagram");
const QString g_FunctionsDiagramImage = QStringLiteral(":/Resources/FunctionsDiagram");
const QString g_EventSourceDiagramImage = QStringLiteral(":/Resources/EventSourceDiagram");

const std::map<QString, QRect> g_TriggerEdgeRects = {
    {QStringLiteral("TRIGEdge"), QRect(350, 128, 70, 44)},
    {QStringLiteral("SYNCEdge"), QRect(300, 175, 70, 44)},
    {QStringLiteral("BackPlaneEdge"), QRect(365, 85, 70, 44)},
    {QStringLiteral("BackPlaneMask"), QRect(440, 85, 50, 44)},
};

// Iteration follows the text, not the voltage: "2.5 Vpp" comes before "200 mVpp".
const std::map<QString, double> g_InputRangeMap = {
    {QStringLiteral("5 Vpp"), 5.0},     {QStringLiteral("2.5 Vpp"), 2.5},  {QStringLiteral("1.9 Vpp"), 1.9},
    {QStringLiteral("1 Vpp"), 1.0},     {QStringLiteral("0.9 Vpp"), 0.9},  {QStringLiteral("500 mVpp"), 0.5},
    {QStringLiteral("250 mVpp"), 0.25}, {QStringLiteral("200 mVpp"), 0.2},
};
// Has no "0.9 Vpp", so RangeValue gives 0.0 for it here and 0.9 with g_InputRangeMap.
const std::map<QString, double> g_EventInputRangeMap = {
    {QStringLiteral("5 Vpp"), 5.0},    {QStringLiteral("2.5 Vpp"), 2.5},  {QStringLiteral("1.9 Vpp"), 1.9},
    {QStringLiteral("1 Vpp"), 1.0},    {QStringLiteral("500 mVpp"), 0.5}, {QStringLiteral("250 mVpp"), 0.25},
    {QStringLiteral("200 mVpp"), 0.2},
};
const std::map<QString, double> g_RefFrequencyMap = {
    {QStringLiteral("10 MHz"), 1.0e7},
    {QStringLiteral("100 MHz"), 1.0e8},
};

const std::vector<QString> g_EmptyItemList;

const char g_H5StrDataMember[] = "strData";
const char g_H5DblDataMember[] = "dData";

// The match is exact, so "500mVpp" without the space gives 0.0; check for 0.0 before dividing by
// the result.
double RangeValue(const std::map<QString, double>& map, const QString& key) {
  const auto it = map.find(key);
  return it == map.end() ? 0.0 : it->second;
}
