// Runs driver calls one after the other until one fails, and picks the
// verdict of calls that all ran.
#pragma once

#include <initializer_list>

// Each step returns 0 or a code; the first code ends the run and is its
// result, so the steps after a failure are not made.
template <class... Steps>
int InOrder(Steps&&... steps) {
  int rc = 0;
  ((rc = rc != 0 ? rc : steps()), ...);
  return rc;
}

// The first non-zero code in the order given, else 0.
inline int FirstFailure(std::initializer_list<int> codes) {
  for (int c : codes)
    if (c != 0)
      return c;
  return 0;
}

// The first negative result in precedence order, else success: a member
// set's result that is not negative (its size) counts as success.
inline int FirstNegative(std::initializer_list<int> results, int success = 0) {
  for (int r : results)
    if (r < 0)
      return r;
  return success;
}

// Steps each made while all before it succeeded (a step gives true for
// success); what the caller does between them, such as a wait, happens
// anyway. ok() is the verdict.
class WhileOk {
public:
  template <class Step>
  void operator()(Step&& step) {
    if (m_ok)
      m_ok = step();
  }
  bool ok() const { return m_ok; }

private:
  bool m_ok = true;
};
