// The ZYN721_ family of exported functions.
#include "ZYNModelForwarders.h"

#include "zyn/ZYN721Functions.def"
