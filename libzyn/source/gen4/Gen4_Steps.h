// Runs driver calls one after the other until one fails.
#pragma once

// Each step returns 0 or a code; the first code ends the run and is its
// result, so the steps after a failure are not made.
template <class... Steps>
int InOrder(Steps&&... steps) {
  int rc = 0;
  ((rc = rc != 0 ? rc : steps()), ...);
  return rc;
}
