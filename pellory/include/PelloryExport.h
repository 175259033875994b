// The library is built with hidden visibility; only what is marked here is
// part of libPellory.so.1.
#pragma once

#define PELLORY_API __attribute__((visibility("default")))
