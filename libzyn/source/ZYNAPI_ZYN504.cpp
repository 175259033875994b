// The ZYN504_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN504Functions.def"
