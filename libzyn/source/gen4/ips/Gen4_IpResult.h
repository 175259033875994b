// The one test of a Gen4 IP driver's answer: 0 is done, a negative number
// is the failure's code, and the parameter-set calls answer their set's size.
#pragma once

namespace zyn {

inline bool Gen4IpSucceeded(int result) { return result >= 0; }

} // namespace zyn
