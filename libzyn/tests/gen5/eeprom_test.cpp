#include "Gen5DeviceTest.h"
