// The ZYN326_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN326Functions.def"
