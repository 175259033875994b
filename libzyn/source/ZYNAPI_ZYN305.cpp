// The ZYN305_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN305Functions.def"
