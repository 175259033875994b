// The ZYN517_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN517Functions.def"
