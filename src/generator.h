#ifndef CASEGEN_GENERATOR_H_
#define CASEGEN_GENERATOR_H_

#include <cstdint>

#include "params.h"
#include "rng.h"
#include "status.h"

namespace casegen {

// The value table: entry j holds the (j+1)-th value of the current case.
// Entries past the case's count are left from earlier cases and never read.
// One static table, so no case allocates. (Named as the problem names it.)
extern std::int64_t A[kMaxCount];

// The line end of the header line: the input file is a text file, and text
// files on Windows end their lines with CR LF.
#ifdef _WIN32
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif

// Returns the seed for a run: the calendar clock in whole seconds, cut to
// its low 32 bits.
std::uint32_t ClockSeed();

// Draws case `case_number`'s values into A, writes its input file
// ".N.in" and answer file ".N.out" and puts the pair in place. On failure
// neither file of the case has changed, except that the old ".N.out" may be
// gone when its replacement could not be put in place.
Status WriteCase(std::int64_t case_number, const CaseParams& params, Rng& rng);

// The whole run: reads the case count, seeds the generator from `seed_clock`
// right after it, then reads and writes the cases in order. Stops at the
// first failure; the cases before it stay written.
Status GenerateCases(ParamReader& reader, std::uint32_t (*seed_clock)());

}  // namespace casegen

#endif  // CASEGEN_GENERATOR_H_
