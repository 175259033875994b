// The public header compiles on its own as C++11.
#include <ZYNApi.h>

int zyn_header_standards_probe_cpp(void* cu) { return ZYN517_GetPtrDataChB(cu, 1) == nullptr ? 1 : 0; }
