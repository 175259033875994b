// The ZYN318_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN318Functions.def"
