#ifndef CASEGEN_JOBS_H_
#define CASEGEN_JOBS_H_

// How many cases a mode handles at once, which the command line, the
// writing of pairs and the interrupt handler share.

namespace casegen {

// The most pairs written at once, and so the most --jobs takes: the
// interrupt handler keeps a journal for each, in storage fixed at start.
inline constexpr int kMostPairsAtOnce = 256;

}  // namespace casegen

#endif  // CASEGEN_JOBS_H_
