// How many threads a run can code on within the process's address-space limit (ulimit -v).
#pragma once

namespace kalvero {

// `threads` (a count as ThreadCount gives it), or fewer but at least 1, so that the workers'
// stacks, coders and batches fit the address-space limit beside what the process holds now;
// `threads` when there is no limit.
unsigned ThreadsWithinAddressLimit(unsigned threads);

} // namespace kalvero
