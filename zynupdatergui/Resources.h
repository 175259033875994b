#pragma once

// Registers the program's images (":/Images/..."), the translation catalogues
// (":/languages/...") and the command-macro list, which live in a static
// library: main and the tests call it once.
void InitZynUpdaterGuiResources();
