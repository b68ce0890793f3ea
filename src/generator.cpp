#include "generator.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "case_dir.h"
#include "case_file.h"
#include "case_stream.h"
#include "digits.h"
#include "names.h"
#include "platform.h"
#include "text.h"

namespace casegen {
namespace {

// The value table: entry j holds the (j+1)-th value of the current case.
// Entries past the case's count are left from earlier cases and never read.
// One static table, so no case allocates. (Named as the problem names it.)
alignas(platform::kLargeTableAlignment) std::int64_t A[kMaxCount];

// Text is formatted into one static block and written a block at a time.
// 128 KiB: measured side by side, 256 KiB was 1 to 3% faster but put the
// peak memory of a full table past the table plus 2 MiB in some runs.
constexpr std::size_t kBlockSize = 128 * 1024;
// Page-aligned: measured side by side, a block that started 32 bytes into
// a page made a run of many mid-sized cases about 5% slower.
alignas(4096) char g_block[kBlockSize];

constexpr std::size_t kPageSize = 4096;

// The values one 2 MiB huge page of the table holds.
constexpr std::int64_t kHugePageValues = (std::int64_t{1} << 21) / 8;

// Runs of the case stream are sized at this many bytes a value, more than
// any value takes (CaseStream::value_room() is at most 20), so that they
// shrink as the block fills. (Measured side by side, filling the block in
// runs sized by the bound's own room made runs of mid-sized cases about 4%
// slower.)
constexpr std::size_t kRunRoom = 32;

// A block with room for fewer values than this is written out first.
constexpr std::size_t kLeastRun = 256;

// Writes the input file and sets *answer to the case's count: one pass
// draws, stores, formats and counts each value (CaseStream), in runs that
// cannot overflow the block, the block written whenever it is nearly full.
Status WriteInputFile(CasePair& pair, const CaseParams& params, Rng& rng,
                      const Kernels& kernels, WrittenCase* written) {
  std::uint64_t* bytes = &written->bytes;
  char* p = g_block;
  p = WriteDecimal(p, params.count);
  *p++ = ' ';
  p = WriteDecimal(p, params.limit);
  std::memcpy(p, kLineEnd, sizeof kLineEnd - 1);
  p += sizeof kLineEnd - 1;

  // A case that fills more of the table than one huge page holds is worth
  // huge pages; smaller ones keep the run's memory as it was.
  static bool advised = false;
  if (!advised && params.count > kHugePageValues) {
    platform::AdviseLargeTable(A, sizeof A);
    advised = true;
  }
  // The part of the table this case is the first to reach is mapped in
  // one call: measured, a few percent faster than a page fault per page.
  static std::size_t prepared = 0;  // bytes, a whole number of pages
  const std::size_t needed = std::min(
      sizeof A,
      (static_cast<std::size_t>(std::max<std::int64_t>(params.count, 0)) *
           sizeof A[0] +
       kPageSize - 1) /
          kPageSize * kPageSize);
  if (needed > prepared) {
    platform::PrepareMemory(reinterpret_cast<char*>(A) + prepared,
                            needed - prepared);
    prepared = needed;
  }
  CaseStream stream(params.bound, params.limit, params.count, A, kernels);
  assert(stream.value_room() <= kRunRoom);
  while (stream.remaining() > 0) {
    const std::size_t space =
        static_cast<std::size_t>(g_block + kBlockSize - p);
    const std::size_t fit =
        space > CaseStream::kStoreOverhang
            ? (space - CaseStream::kStoreOverhang) / kRunRoom
            : 0;
    if (fit < kLeastRun) {
      // Whole pages of the file at a time, as the system writes them
      // fastest; the rest moves to the block's start.
      const std::size_t text = static_cast<std::size_t>(p - g_block);
      const std::size_t whole = text - text % kPageSize;
      Status status = pair.Write(kInputFile, g_block, whole);
      if (!status.ok()) return status;
      *bytes += whole;
      std::memmove(g_block, g_block + whole, text - whole);
      p = g_block + (text - whole);
      continue;
    }
    p = stream.Next(
        rng, std::min(static_cast<std::int64_t>(fit), stream.remaining()), p);
  }
  written->answer = stream.answer();
  written->stretches = stream.stretches();
  const std::size_t rest = static_cast<std::size_t>(p - g_block);
  Status status = pair.Write(kInputFile, g_block, rest);
  if (!status.ok()) return status;
  *bytes += rest;
  return pair.Close(kInputFile);
}

Status WriteAnswerFile(CasePair& pair, std::int64_t answer,
                       std::uint64_t* bytes) {
  char text[kDecimalRoom];
  char* end = WriteDecimal(text, answer);
  const std::size_t size = static_cast<std::size_t>(end - text);
  Status status = pair.Write(kAnswerFile, text, size);
  if (!status.ok()) return status;
  *bytes += size;
  return pair.Close(kAnswerFile);
}

// After the last case: what a plain-file standard input still holds, and
// the case files numbered above the case count, which `clean` removes. Only
// a removal that fails fails the run; the rest are warnings.
Status ReportLeftovers(ParamReader& reader, std::int64_t cases,
                       const RunOptions& options) {
  RunObserver quiet;
  RunObserver* observer =
      options.observer != nullptr ? options.observer : &quiet;
  ParamReader::Rest rest;
  if (reader.ReadRest(&rest) && rest.tokens > 0) {
    const bool one = rest.tokens == 1;
    observer->Warning(
        (rest.cut ? "at least " : "") +
        Plural(rest.tokens, rest.all_numbers ? "number" : "word") +
        " after the last case " + (one ? "was" : "were") +
        " not read as cases (the case count is " + std::to_string(cases) + ")");
  }
  StaleCases stale;
  Status status = options.clean ? RemoveStaleCases(cases, &stale)
                                : FindStaleCases(cases, &stale);
  if (!status.ok()) {
    if (options.clean) return status;
    observer->Warning(status.message());
    return Status();
  }
  if (options.clean) observer->Cleaned(stale.removed);
  if (stale.files > stale.removed) {
    const bool one = stale.files - stale.removed == 1;
    std::string names = ShownName(stale.first);
    if (!one) names += " to " + ShownName(stale.last);
    observer->Warning(names + (one ? " is" : " are") +
                      " left from an earlier run; --clean removes " +
                      (one ? "it" : "them"));
  }
  return Status();
}

}  // namespace

std::uint32_t ClockSeed() {
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(std::time(nullptr)));
}

Status WriteCase(std::int64_t case_number, const CaseParams& params, Rng& rng,
                 WrittenCase* written, const Kernels& kernels) {
  assert(case_number >= 1);
  assert(params.count <= kMaxCount);
  assert(params.count <= 0 || params.bound != 0);
  CasePair pair(case_number);
  *written = WrittenCase();
  Status status = pair.Create(kInputFile);
  if (status.ok()) status = WriteInputFile(pair, params, rng, kernels, written);
  if (!status.ok()) return status;

  status = pair.Create(kAnswerFile);
  if (status.ok()) {
    status = WriteAnswerFile(pair, written->answer, &written->bytes);
  }
  if (status.ok()) status = pair.Commit();
  return status;
}

RunObserver::~RunObserver() = default;
void RunObserver::SeedTaken(std::uint32_t) {}
void RunObserver::CaseWritten(std::int64_t, const CaseParams&,
                              const WrittenCase&) {}
void RunObserver::Warning(const std::string&) {}
void RunObserver::Cleaned(std::int64_t) {}

Status GenerateCases(ParamReader& reader, const RunOptions& options) {
  std::int64_t cases = 0;
  Status status = reader.ReadCaseCount(&cases);
  if (!status.ok()) return status;
  const std::uint32_t seed = options.seed ? *options.seed : ClockSeed();
  if (options.observer != nullptr) options.observer->SeedTaken(seed);
  if (cases <= 0) return Status();
  // Held until the run returns (and so, from main, until it exits).
  DirectoryLock lock;
  std::vector<std::string> warnings;
  status = TakeCaseDirectory(&lock, &warnings);
  if (options.observer != nullptr) {
    for (const std::string& warning : warnings) {
      options.observer->Warning(warning);
    }
  }
  if (!status.ok()) return status;
  Rng rng(seed);
  const Kernels& kernels = ActiveKernels();
  // Counted from 0 so that a case count of INT64_MAX cannot overflow.
  for (std::int64_t done = 0; done < cases; ++done) {
    const std::int64_t case_number = done + 1;
    CaseParams params;
    WrittenCase written;
    status = reader.ReadCase(case_number, &params);
    if (status.ok() && params.count < 0 && options.observer != nullptr) {
      // Written as asked, a header line alone: most likely a slip.
      options.observer->Warning(
          "case " + std::to_string(case_number) + ": a value count of " +
          std::to_string(params.count) + " draws no values");
    }
    if (status.ok()) {
      status = WriteCase(case_number, params, rng, &written, kernels);
    }
    if (!status.ok()) return status;
    if (options.observer != nullptr) {
      options.observer->CaseWritten(case_number, params, written);
    }
  }
  return ReportLeftovers(reader, cases, options);
}

}  // namespace casegen
