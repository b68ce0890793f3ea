#include "generator.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <ctime>
#include <string>

#include "case_file.h"
#include "decimal.h"
#include "value.h"
#include "window.h"

namespace casegen {

std::int64_t A[kMaxCount];

namespace {

// Text is formatted into one static block and written a block at a time.
constexpr std::size_t kBlockSize = 256 * 1024;
char g_block[kBlockSize];

// A block with room for fewer values than this is written out first.
constexpr std::size_t kFlushRoom = 1024;

Status WriteInputFile(CaseFile& file, const CaseParams& params, Rng& rng) {
  char* p = g_block;
  p = WriteDecimal(p, params.count);
  *p++ = ' ';
  p = WriteDecimal(p, params.limit);
  std::memcpy(p, kLineEnd, sizeof kLineEnd - 1);
  p += sizeof kLineEnd - 1;

  // All values are drawn first, then formatted: two tight loops, and the
  // same draws in the same order as drawing each value as it is written.
  DrawValues(rng, params.bound, A, params.count);
  // Formatted in runs that cannot overflow the block, each run a tight
  // loop, the block written whenever it is nearly full.
  constexpr std::size_t kValueRoom = kDecimalRoom + 1;
  for (std::int64_t j = 0; j < params.count;) {
    const std::size_t room =
        static_cast<std::size_t>(g_block + kBlockSize - p) / kValueRoom;
    if (room < kFlushRoom) {
      Status status =
          file.Write(g_block, static_cast<std::size_t>(p - g_block));
      if (!status.ok()) return status;
      p = g_block;
      continue;
    }
    const std::int64_t run =
        std::min(static_cast<std::int64_t>(room), params.count - j);
    p = WriteValues(p, A + j, static_cast<std::size_t>(run));
    j += run;
  }
  Status status = file.Write(g_block, static_cast<std::size_t>(p - g_block));
  if (!status.ok()) return status;
  return file.Close();
}

Status WriteAnswerFile(CaseFile& file, std::int64_t answer) {
  char text[kDecimalRoom];
  char* end = WriteDecimal(text, answer);
  Status status = file.Write(text, static_cast<std::size_t>(end - text));
  if (!status.ok()) return status;
  return file.Close();
}

}  // namespace

std::uint32_t ClockSeed() {
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(std::time(nullptr)));
}

Status WriteCase(std::int64_t case_number, const CaseParams& params, Rng& rng) {
  assert(case_number >= 1);
  assert(params.count <= kMaxCount);
  assert(params.count <= 0 || params.bound != 0);
  const std::string number = std::to_string(case_number);
  const std::string infile = "." + number + ".in";
  const std::string outfile = "." + number + ".out";

  CaseFile in;
  Status status = in.Create(infile);
  if (status.ok()) status = WriteInputFile(in, params, rng);
  if (!status.ok()) return status;

  const std::int64_t answer = CountStretches(A, params.count, params.limit);
  CaseFile out;
  status = out.Create(outfile);
  if (status.ok()) status = WriteAnswerFile(out, answer);
  if (!status.ok()) return status;

  // Both files are complete. The old answer goes first, so that no moment
  // shows the new input beside the old answer: a run stopped between these
  // steps leaves an input without an answer, never with a wrong one.
  status = RemoveIfPresent(outfile);
  if (status.ok()) status = in.Commit();
  if (status.ok()) status = out.Commit();
  return status;
}

Status GenerateCases(ParamReader& reader, std::uint32_t (*seed_clock)()) {
  std::int64_t cases = 0;
  Status status = reader.ReadCaseCount(&cases);
  if (!status.ok()) return status;
  Rng rng(seed_clock());
  // Counted from 0 so that a case count of INT64_MAX cannot overflow.
  for (std::int64_t done = 0; done < cases; ++done) {
    const std::int64_t case_number = done + 1;
    CaseParams params;
    status = reader.ReadCase(case_number, &params);
    if (status.ok()) status = WriteCase(case_number, params, rng);
    if (!status.ok()) return status;
  }
  return Status();
}

}  // namespace casegen
