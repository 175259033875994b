// The ZYN509_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN509Functions.def"
