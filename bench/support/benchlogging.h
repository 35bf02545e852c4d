#pragma once

namespace HVX::Bench {

// The program's logs cost time of their own and would blur what is measured: off unless HVX_BENCH_LOG is set.
void quietLogsUnlessAsked();

}
