// What main does before it builds the window, shared with the tests: the
// combo animation off, the meta types the panels' queued signals carry,
// the program's identity.
#pragma once

void SetUpApplication();
