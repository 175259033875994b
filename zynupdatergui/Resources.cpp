#include "Resources.h"

#include <QtGlobal>

// Outside any namespace, as the resource macro needs.
static void InitResources() {
  Q_INIT_RESOURCE(zynupdatergui);
  Q_INIT_RESOURCE(updatermacros);
  Q_INIT_RESOURCE(languages);
  Q_INIT_RESOURCE(plottool);
}

void InitZynUpdaterGuiResources() { InitResources(); }
