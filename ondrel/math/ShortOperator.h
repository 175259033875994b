// What the average and the record selector share: the header they write on
// failure and the copy of a source's header.
#pragma once

#include "../data/ResultHeader.h"

class CShortResult;

namespace ShortOperator {
ResultHeader DefaultHeader();
// The source's header; records as given (0 keeps the source's).
ResultHeader HeaderOf(CShortResult& source, int records = 0);
}  // namespace ShortOperator
