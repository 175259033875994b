#include "QlevSignal.h"
#include <gtest/gtest.h>
