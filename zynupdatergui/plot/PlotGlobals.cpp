#include "PlotGlobals.h"

QSemaphore RemoteMemProcessed(0);
QSemaphore SsbSnapshotProcessed(0);

void ReleasePacing(bool dspChosen) {
  if (SsbSnapshotProcessed.available() < 2)
    SsbSnapshotProcessed.release(dspChosen ? 1 : 2);
  if (RemoteMemProcessed.available() <= 0)
    RemoteMemProcessed.release();
}

namespace {
// Position counts: the repeated names are kept where they stand.
const char* const kCurveColours[] = {
  "Red", "Lime", "Blue", "Cyan", "Magenta", "Gray", "Green", "Aqua", "Blueviolet", "Brown", "Burlywood",
  "Cadetblue", "Chartreuse", "Chocolate", "Coral", "Cornflowerblue", "Crimson", "Deeppink", "Deepskyblue",
  "Dimgray", "Dodgerblue", "Firebrick", "Forestgreen", "Fuchsia", "Gainsboro", "Gold", "Goldenrod", "Gray",
  "Green", "Greenyellow", "Hotpink", "Indianred", "Indigo", "Lawngreen", "Lightblue", "Lightcoral", "Lightgreen",
  "Lightgrey", "Lightpink", "Lightsalmon", "Lightseagreen", "Lightskyblue", "Lightslategray", "Lightsteelblue",
  "Lime", "Limegreen", "Linen", "Magenta", "Maroon", "Mediumaquamarine", "Mediumblue", "Mediumorchid",
  "Mediumpurple", "Mediumseagreen", "Mediumslateblue", "Mediumspringgreen", "Mediumturquoise", "Mediumvioletred",
  "Midnightblue", "Mistyrose", "Moccasin", "Navajowhite", "Navy", "Olive", "Olivedrab", "Orange", "Orangered",
  "Orchid", "Palegreen", "Paleturquoise", "Palevioletred", "Peachpuff", "Peru", "Pink", "Plum", "Powderblue",
  "Purple", "Rosybrown", "Royalblue", "Saddlebrown", "Salmon", "Sandybrown", "Seagreen", "Sienna", "Silver",
  "Skyblue", "Slateblue", "Slategray", "Springgreen", "Steelblue", "Tan", "Teal", "Thistle", "Tomato",
  "Turquoise", "Violet", "Wheat", "YellowGreen", "Darkblue", "Darkcyan", "Darkgoldenrod", "Darkgray",
  "Darkgreen", "Darkkhaki", "Darkmagenta", "DarkYellow", "Darkolivegreen", "Darkorange", "Darkorchid", "Darkred",
  "Darksalmon", "Darkseagreen", "Darkslateblue", "Darkslategray", "Darkturquoise", "Darkviolet", "LightSalmon",
  "SteelBlue", "Fuchsia", "PaleGreen", "PaleTurquoise", "HotPink", "Peru", "Maroon", "mynewsupercolorfularray",
};

QStringList MakeList() {
  QStringList list;
  for (const char* name : kCurveColours)
    list << QString::fromLatin1(name);
  return list;
}
// Built before main, so no thread ever sees it half made.
const QStringList g_CurveColours = MakeList();
} // namespace

const QStringList& CurveColourList() { return g_CurveColours; }

QString CurveColourName(quint64 number) {
  return g_CurveColours.at(static_cast<int>(number % static_cast<quint64>(g_CurveColours.size())));
}
