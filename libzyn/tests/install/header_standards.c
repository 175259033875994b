/* The public header compiles on its own under the C standards it promises. */
#include <ZYNApi.h>

int zyn_header_standards_probe(void* cu) { return ZYN509_GetRevision(cu, 1) == 0 && ZYN318_GetExternTrigEdge(cu, 1); }
