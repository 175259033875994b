// The ZYN9000_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN9000Functions.def"
