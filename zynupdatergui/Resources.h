#pragma once

// Registers the program's images (":/Images/..."), which live in a static
// library: main and the tests call it once.
void InitZynUpdaterGuiResources();
