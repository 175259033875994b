// The one test of a module driver's answer: 0 is a failure, anything else
// (1 in practice) is done.
#pragma once

namespace zyn {

inline bool ModuleSucceeded(int result) { return result != 0; }

} // namespace zyn
