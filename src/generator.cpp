#include "generator.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "case_dir.h"
#include "case_file.h"
#include "case_stream.h"
#include "digits.h"
#include "interrupt.h"
#include "names.h"
#include "platform.h"
#include "text.h"
#include "window.h"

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

// Where a case is made: a value table of kMaxCount entries, aligned to
// platform::kLargeTableAlignment, and a text block of kBlockSize bytes,
// page-aligned; and how much of the table is mapped in.
struct CaseBuffers {
  std::int64_t* table;
  char* block;
  std::size_t prepared = 0;  // bytes, a whole number of pages
  bool advised = false;      // huge pages asked for
};

// A run's own, for one case at a time.
CaseBuffers g_buffers{A, g_block};

// The values one 2 MiB huge page of the table holds.
constexpr std::int64_t kHugePageValues = (std::int64_t{1} << 21) / 8;
static_assert(CaseStream::kSlideValues == kHugePageValues,
              "a case whose windows are short fills one huge page");

// Runs of the case stream are sized at this many bytes a value, more than
// any value takes (CaseStream::value_room() is at most 20), so that they
// shrink as the block fills. (Measured side by side, filling the block in
// runs sized by the bound's own room made runs of mid-sized cases about 4%
// slower.)
constexpr std::size_t kRunRoom = 32;

// A block with room for fewer values than this is written out first.
constexpr std::size_t kLeastRun = 256;

// The most values one run of the case stream takes: a whole block's room.
constexpr std::size_t kMostPerRun = kBlockSize / kRunRoom;

// Writes the input file's header line at `p` and returns its end.
char* WriteHeader(char* p, std::int64_t count, std::int64_t limit) {
  p = WriteDecimal(p, count);
  *p++ = ' ';
  p = WriteDecimal(p, limit);
  std::memcpy(p, kLineEnd, sizeof kLineEnd - 1);
  return p + (sizeof kLineEnd - 1);
}

// Writes the input file and sets *answer to the case's count: one pass
// draws, stores, formats and counts each value (CaseStream), in runs that
// cannot overflow the block, the block written whenever it is nearly full.
Status WriteInputFile(CasePair& pair, const CaseParams& params, Rng& rng,
                      const Kernels& kernels, CaseBuffers& buffers,
                      WrittenCase* written) {
  std::uint64_t* bytes = &written->bytes;
  std::int64_t* const table = buffers.table;
  char* const block = buffers.block;
  char* p = WriteHeader(block, params.count, params.limit);

  // A case that fills a huge page of the table is worth huge pages;
  // smaller ones keep the run's memory as it was.
  const std::int64_t touched =
      CaseStream::TableValues(params.bound, params.limit, params.count,
                              static_cast<std::int64_t>(kMostPerRun));
  if (!buffers.advised && touched >= kHugePageValues) {
    platform::AdviseLargeTable(table, sizeof A);
    buffers.advised = true;
  }
  // The part of the table this case is the first to reach is mapped in
  // one call: measured, a few percent faster than a page fault per page.
  const std::size_t needed = std::min(
      sizeof A,
      (static_cast<std::size_t>(touched) * sizeof A[0] + kPageSize - 1) /
          kPageSize * kPageSize);
  if (needed > buffers.prepared) {
    platform::PrepareMemory(reinterpret_cast<char*>(table) + buffers.prepared,
                            needed - buffers.prepared);
    buffers.prepared = needed;
  }
  CaseStream stream(params.bound, params.limit, params.count, table, kernels);
  assert(stream.value_room() <= kRunRoom);
  while (stream.remaining() > 0) {
    const std::size_t space = static_cast<std::size_t>(block + kBlockSize - p);
    const std::size_t fit =
        space > CaseStream::kStoreOverhang
            ? (space - CaseStream::kStoreOverhang) / kRunRoom
            : 0;
    if (fit < kLeastRun) {
      // Whole pages of the file at a time, as the system writes them
      // fastest; the rest moves to the block's start.
      const std::size_t text = static_cast<std::size_t>(p - block);
      const std::size_t whole = text - text % kPageSize;
      Status status = pair.Write(kInputFile, block, whole);
      if (!status.ok()) return status;
      *bytes += whole;
      std::memmove(block, block + whole, text - whole);
      p = block + (text - whole);
      continue;
    }
    p = stream.Next(
        rng, std::min(static_cast<std::int64_t>(fit), stream.remaining()), p);
  }
  written->answer = stream.answer();
  written->stretches = stream.stretches();
  const std::size_t rest = static_cast<std::size_t>(p - block);
  Status status = pair.Write(kInputFile, block, rest);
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
// the case files numbered above the run's last case, which `clean` removes.
// Only a removal that fails fails the run; the rest are warnings.
Status ReportLeftovers(ParamReader& reader, std::int64_t cases,
                       const RunOptions& options) {
  const std::int64_t last = options.start + (cases - 1);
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
  Status status = options.clean ? RemoveStaleCases(last, &stale)
                                : FindStaleCases(last, &stale);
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

namespace {

// Writes both files of `pair`, not yet put in place.
Status WritePair(CasePair& pair, const CaseParams& params, Rng& rng,
                 const Kernels& kernels, CaseBuffers& buffers,
                 WrittenCase* written) {
  assert(params.count <= kMaxCount);
  assert(params.count <= 0 || params.bound != 0);
  *written = WrittenCase();
  Status status = pair.Create(kInputFile);
  if (status.ok()) {
    status = WriteInputFile(pair, params, rng, kernels, buffers, written);
  }
  if (!status.ok()) return status;
  status = pair.Create(kAnswerFile);
  if (status.ok()) {
    status = WriteAnswerFile(pair, written->answer, &written->bytes);
  }
  return status;
}

}  // namespace

Status WriteCase(std::int64_t case_number, const CaseParams& params, Rng& rng,
                 WrittenCase* written, const Kernels& kernels, bool sync) {
  assert(case_number >= 1);
  CasePair pair(case_number, sync);
  Status status = WritePair(pair, params, rng, kernels, g_buffers, written);
  if (status.ok()) status = pair.Commit();
  return status;
}

TextSink::~TextSink() = default;

TextBlock::TextBlock() : data_(new char[kBlockSize]) {}

Status FormatGivenCase(std::int64_t limit, const std::int64_t* values,
                       std::int64_t count, TextSink& sink, WrittenCase* written,
                       TextBlock* own) {
  assert(count >= 0 && count <= kMaxCount);
  *written = WrittenCase();
  // Without a block of its own, the run's: such a case is made on the
  // thread that reads the plan, never beside a run's cases.
  char* const block = own != nullptr ? own->data() : g_buffers.block;
  char* p = WriteHeader(block, count, limit);
  constexpr std::size_t kValueRoom = kDecimalRoom + 1;
  std::int64_t done = 0;
  while (done < count) {
    const std::size_t fit =
        static_cast<std::size_t>(block + kBlockSize - p) / kValueRoom;
    if (fit < kLeastRun) {
      const std::size_t text = static_cast<std::size_t>(p - block);
      Status status = sink.Put(block, text);
      if (!status.ok()) return status;
      written->bytes += text;
      p = block;
      continue;
    }
    const std::int64_t n =
        std::min(static_cast<std::int64_t>(fit), count - done);
    p = WriteValues(p, values + done, static_cast<std::size_t>(n));
    done += n;
  }
  const std::size_t rest = static_cast<std::size_t>(p - block);
  Status status = sink.Put(block, rest);
  if (!status.ok()) return status;
  written->bytes += rest;
  StretchWindow window(limit);
  window.Extend(values, 0, count);
  written->stretches = window.stretches();
  written->answer = static_cast<std::int64_t>(
      written->stretches % static_cast<std::uint64_t>(kAnswerModulus));
  return Status();
}

std::string AnswerText(std::int64_t answer) {
  char text[kDecimalRoom];
  return std::string(text, WriteDecimal(text, answer));
}

namespace {

// One file of a pair, and what else is handed its text.
class PairSink : public TextSink {
 public:
  PairSink(CasePair& pair, CaseRole role, TextSink* tap)
      : pair_(pair), role_(role), tap_(tap) {}
  Status Put(const char* data, std::size_t size) override {
    Status status = pair_.Write(role_, data, size);
    if (status.ok() && tap_ != nullptr) status = tap_->Put(data, size);
    return status;
  }

 private:
  CasePair& pair_;
  CaseRole role_;
  TextSink* tap_;
};

}  // namespace

Status WriteGivenPair(CasePair& pair, std::int64_t limit,
                      const std::int64_t* values, std::int64_t count,
                      WrittenCase* written, TextSink* const taps[2],
                      TextBlock* block) {
  PairSink input(pair, kInputFile, taps != nullptr ? taps[0] : nullptr);
  PairSink answer(pair, kAnswerFile, taps != nullptr ? taps[1] : nullptr);
  Status status = pair.Create(kInputFile);
  if (status.ok()) {
    status = FormatGivenCase(limit, values, count, input, written, block);
  }
  if (status.ok()) status = pair.Close(kInputFile);
  if (status.ok()) status = pair.Create(kAnswerFile);
  const std::string text = AnswerText(written->answer);
  if (status.ok()) status = answer.Put(text.data(), text.size());
  if (status.ok()) status = pair.Close(kAnswerFile);
  if (status.ok()) written->bytes += text.size();
  return status;
}

Status WriteGivenCase(std::int64_t case_number, std::int64_t limit,
                      const std::int64_t* values, std::int64_t count,
                      WrittenCase* written, TextSink* const taps[2]) {
  assert(case_number >= 1);
  CasePair pair(case_number);
  Status status = WriteGivenPair(pair, limit, values, count, written, taps);
  return status.ok() ? pair.Commit() : status;
}

RunObserver::~RunObserver() = default;
void RunObserver::SeedTaken(std::uint32_t) {}
void RunObserver::CaseWritten(std::int64_t, const CaseParams&,
                              const WrittenCase&) {}
void RunObserver::Warning(const std::string&) {}
void RunObserver::Cleaned(std::int64_t) {}

namespace {

// Written as asked, a header line alone: most likely a slip.
std::string NegativeCountWarning(std::int64_t case_number, std::int64_t count) {
  return "case " + std::to_string(case_number) + ": a value count of " +
         std::to_string(count) + " draws no values";
}

// The draws a case takes: four a value.
std::uint64_t DrawsOf(const CaseParams& params) {
  return params.count > 0 ? 4 * static_cast<std::uint64_t>(params.count) : 0;
}

// A case of fewer values than this (and not batched, below), with none
// before it in flight, is written on the reading thread:
// measured, handing it to another costs more than it saves. Not where its
// files are synced, which takes longer than writing them and overlaps on
// threads.
constexpr std::int64_t kWorthAThread = 16384;

// Cases of fewer values than this are written in batches under -j: a
// thread takes up to kMostInABatch such cases at once of those read, writes
// them all, syncs their files together and commits them in turn, so that
// the hand-overs and the waits for the disk are paid once a batch.
constexpr std::int64_t kBatchedBelow = 4096;
constexpr int kMostInABatch = 32;
static_assert(kMostInABatch <= kMostRecordedPairs, "one record a batch");
// The most pairs of batches in flight in a run: each holds two files open
// until it is put in place.
constexpr int kMostBatchedPairs = 64;

// The cases of a run one after another, each written and put in place
// before the next is read.
Status GenerateOneByOne(ParamReader& reader, std::int64_t cases,
                        std::int64_t start, std::uint32_t seed,
                        const Kernels& kernels, RunObserver* observer,
                        bool sync) {
  Rng rng(seed);
  // Counted from 0 so that a last case of INT64_MAX cannot overflow.
  for (std::int64_t done = 0; done < cases; ++done) {
    const std::int64_t case_number = start + done;
    CaseParams params;
    WrittenCase written;
    Status status = reader.ReadCase(case_number, &params);
    if (status.ok() && params.count < 0) {
      observer->Warning(NegativeCountWarning(case_number, params.count));
    }
    if (status.ok()) {
      status = WriteCase(case_number, params, rng, &written, kernels, sync);
    }
    if (!status.ok()) return status;
    observer->CaseWritten(case_number, params, written);
  }
  return Status();
}

// Up to `jobs` cases written at once, each on a thread of its own from its
// place in the draws (found by jump-ahead), and put in place in case order
// by the thread that wrote it, once the case before stands; so the files,
// the messages (each told in case order, by the thread whose turn it is)
// and the failure that ends the run are those of GenerateOneByOne. The
// triples are read as they arrive, at most `jobs` cases ahead.
class ParallelRun {
 public:
  ParallelRun(const Kernels& kernels, RunObserver* observer, int jobs,
              bool sync)
      : kernels_(kernels), observer_(observer), jobs_(jobs), sync_(sync) {}

  Status Run(ParamReader& reader, std::int64_t cases, std::int64_t start,
             std::uint32_t seed) {
    {
      // The handler runs on this thread alone.
      InterruptsHeld held;
      for (int k = 0; k < jobs_; ++k) {
        // As many threads as the system gives, each with its buffers.
        try {
          buffers_.push_back(std::make_unique<ThreadBuffers>());
          ThreadBuffers* own = buffers_.back().get();
          workers_.emplace_back([this, own] { Work(*own); });
        } catch (const std::bad_alloc&) {
          break;
        } catch (const std::system_error&) {
          break;
        }
      }
    }
    if (workers_.empty()) {
      return GenerateOneByOne(reader, cases, start, seed, kernels_, observer_,
                              sync_);
    }
    // Before any job is read.
    jobs_ = static_cast<int>(workers_.size());
    batch_size_ =
        std::max(1, std::min(kMostInABatch, kMostBatchedPairs / jobs_));
    most_in_flight_ = jobs_ * batch_size_;
    static_assert(kMostBatchedPairs <= kMostPairsAtOnce,
                  "a journal for each pair in flight");
    assert(most_in_flight_ <= kMostPairsAtOnce);
    turns_ = std::vector<std::condition_variable>(
        static_cast<std::size_t>(most_in_flight_));
    Rng next(seed);
    Status read;
    for (std::int64_t done = 0; done < cases && !stopped_flag_.load(); ++done) {
      Job job;
      job.turn = done + 1;
      job.number = start + done;
      read = reader.ReadCase(job.number, &job.params);
      if (!read.ok()) break;
      job.draws_from = next.state();
      next.Skip(DrawsOf(job.params));
      std::unique_lock<std::mutex> lock(mutex_);
      if (stopped_flag_.load()) break;
      if (in_flight_ == 0 && job.params.count < kWorthAThread && !sync_ &&
          !Batched(job.params)) {
        // Nothing before it in flight: written here, sooner than a thread
        // could take it. (Measured, batches of cases smaller still are
        // faster on the threads: the commits then overlap the writing.)
        lock.unlock();
        CasePair pair(job.number, sync_);
        WrittenCase written;
        Rng rng(job.draws_from);
        Status status =
            WritePair(pair, job.params, rng, kernels_, g_buffers, &written);
        if (!PutInPlace(job, pair, status, written)) break;
        lock.lock();
        ++turn_;
        continue;
      }
      // Batched cases may be read further ahead, a batch a thread.
      const int most = Batched(job.params) ? most_in_flight_ : jobs_;
      slot_free_.wait(lock, [this, most] {
        return stopped_flag_.load() || in_flight_ < most;
      });
      if (stopped_flag_.load()) break;
      queue_.push_back(job);
      ++in_flight_;
      job_ready_.notify_one();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reading_done_ = true;
      job_ready_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
    // A case that failed did so before the triple that could not be read.
    return !failure_.ok() ? failure_ : read;
  }

 private:
  struct Job {
    std::int64_t turn = 0;    // its place in the run, from 1
    std::int64_t number = 0;  // its case number
    CaseParams params;
    std::uint32_t draws_from = 0;  // the generator's state at its first draw
  };

  // The buffers of a thread, each the size and alignment of the run's own;
  // made without a value (new T, not new T()), so that no page of them is
  // touched until a case reaches it.
  struct alignas(platform::kLargeTableAlignment) Table {
    std::int64_t values[kMaxCount];
  };
  struct alignas(kPageSize) Block {
    char bytes[kBlockSize];
  };
  struct ThreadBuffers {
    std::unique_ptr<Table> table{new Table};
    std::unique_ptr<Block> block{new Block};
    CaseBuffers buffers{table->values, block->bytes};
  };

  // In the case's turn: tells what -j 1 tells before and after the case,
  // and puts the pair in place. False where the case or its commit
  // failed: the run stops there.
  bool PutInPlace(const Job& job, CasePair& pair, Status status,
                  const WrittenCase& written) {
    if (job.params.count < 0) {
      observer_->Warning(NegativeCountWarning(job.number, job.params.count));
    }
    if (status.ok()) status = pair.Commit();
    if (status.ok()) {
      observer_->CaseWritten(job.number, job.params, written);
      return true;
    }
    failure_ = status;
    stopped_flag_.store(true);
    return false;
  }

  // The cases in flight are consecutive, at most most_in_flight_ of them:
  // each waits for its turn on a signal of its own.
  std::condition_variable& TurnOf(std::int64_t turn) {
    return turns_[static_cast<std::size_t>(turn % most_in_flight_)];
  }

  static bool Batched(const CaseParams& params) {
    return params.count < kBatchedBelow;
  }

  void Work(ThreadBuffers& own) {
    BecomeWorkerThread();
    std::vector<Job> batch;
    batch.reserve(static_cast<std::size_t>(batch_size_));
    for (;;) {
      batch.clear();
      {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ready_.wait(lock,
                        [this] { return !queue_.empty() || reading_done_; });
        if (queue_.empty()) return;
        // The queue holds consecutive cases: so does a batch.
        do {
          batch.push_back(queue_.front());
          queue_.pop_front();
        } while (Batched(batch.front().params) && !queue_.empty() &&
                 Batched(queue_.front().params) &&
                 batch.size() < static_cast<std::size_t>(batch_size_));
      }
      WriteBatch(own, batch);
      std::lock_guard<std::mutex> lock(mutex_);
      turn_ += static_cast<std::int64_t>(batch.size());
      in_flight_ -= static_cast<int>(batch.size());
      TurnOf(turn_).notify_one();
      slot_free_.notify_one();
    }
  }

  // Writes the consecutive cases of `batch`, syncs their files together,
  // and in their turns puts each in place, as one thread would one by one:
  // a case that fails is met after the ones before it stand, and the ones
  // after it are undone. Every pair ends before the batch's last turn
  // passes.
  void WriteBatch(ThreadBuffers& own, const std::vector<Job>& batch) {
    const std::size_t n = batch.size();
    std::optional<CasePair> pairs[kMostInABatch];
    Status statuses[kMostInABatch];
    WrittenCase written[kMostInABatch];
    // The cases made: the last of them may have failed, and the ones
    // after it are never begun.
    std::size_t made = 0;
    while (made < n && !stopped_flag_.load()) {
      const Job& job = batch[made];
      pairs[made].emplace(job.number, sync_);
      if (n > 1) pairs[made]->SyncLater();
      Rng rng(job.draws_from);
      Status& status = statuses[made++];
      status = WritePair(*pairs[made - 1], job.params, rng, kernels_,
                         own.buffers, &written[made - 1]);
      if (!status.ok()) break;
    }
    for (std::size_t k = 0; n > 1 && k < made; ++k) {
      if (statuses[k].ok()) statuses[k] = pairs[k]->SyncFiles();
      if (!statuses[k].ok()) made = k + 1;
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const std::int64_t first = batch.front().turn;
      TurnOf(first).wait(lock, [&] { return turn_ == first; });
    }
    // The batch's turns: no other thread commits or tells until they pass.
    // The pairs made are recorded at once before the first commits, up to
    // one that failed or whose names refuse its commit (met in its turn).
    // Not once the run has stopped: a failed undo before may have left the
    // record its next run needs.
    PairBatch record(sync_);
    if (n > 1 && made > 0 && statuses[0].ok() && !stopped_flag_.load()) {
      for (std::size_t k = 0; k < made && statuses[k].ok(); ++k) {
        statuses[k] = record.Add(*pairs[k]);
      }
      Status kept = record.Write();
      if (!kept.ok()) statuses[0] = kept;
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (k < made && !stopped_flag_.load()) {
        PutInPlace(batch[k], *pairs[k], statuses[k], written[k]);
      }
      // Undone unless it stands.
      pairs[k].reset();
    }
  }

  const Kernels& kernels_;
  RunObserver* observer_;
  int jobs_;  // the threads that write cases
  bool sync_;
  int batch_size_ = 1;      // the most cases a thread takes at once
  int most_in_flight_ = 1;  // cases, batches of every thread full
  std::vector<std::unique_ptr<ThreadBuffers>> buffers_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable job_ready_;  // a job read, or no more to come
  std::condition_variable slot_free_;  // a case ended
  std::vector<std::condition_variable> turns_;
  std::deque<Job> queue_;      // read, not yet taken by a thread
  int in_flight_ = 0;          // read, not yet ended
  bool reading_done_ = false;  // no more jobs come
  std::int64_t turn_ = 1;      // the turn of the case that commits next
  // A case failed: set in its turn, and seen by a waiting thread once the
  // turn passes under mutex_.
  std::atomic<bool> stopped_flag_{false};
  Status failure_;  // that case's failure, set in its turn
};

}  // namespace

Status GenerateCases(ParamReader& reader, const RunOptions& options) {
  std::int64_t cases = 0;
  Status status = reader.ReadCaseCount(&cases);
  if (!status.ok()) return status;
  assert(options.start >= 1);
  if (cases > 0 &&
      options.start - 1 > std::numeric_limits<std::int64_t>::max() - cases) {
    return Status::BadParams(
        "--start=" + std::to_string(options.start) + " with a case count of " +
        std::to_string(cases) + " numbers cases past " +
        std::to_string(std::numeric_limits<std::int64_t>::max()));
  }
  const std::uint32_t seed = options.seed ? *options.seed : ClockSeed();
  RunObserver quiet;
  RunObserver* observer =
      options.observer != nullptr ? options.observer : &quiet;
  observer->SeedTaken(seed);
  if (cases <= 0) return Status();
  // Held until the run's last change to the directory.
  std::optional<DirectoryLock> lock(std::in_place);
  std::vector<std::string> warnings;
  status = TakeCaseDirectory(&*lock, &warnings);
  for (const std::string& warning : warnings) observer->Warning(warning);
  if (!status.ok()) return status;
  const Kernels& kernels = ActiveKernels();
  assert(options.jobs >= 1 && options.jobs <= kMostPairsAtOnce);
  if (options.jobs > 1 && cases > 1) {
    ParallelRun run(
        kernels, observer,
        static_cast<int>(std::min<std::int64_t>(options.jobs, cases)),
        options.sync);
    status = run.Run(reader, cases, options.start, seed);
  } else {
    status = GenerateOneByOne(reader, cases, options.start, seed, kernels,
                              observer, options.sync);
  }
  if (!status.ok()) return status;
  status = ReportLeftovers(reader, cases, options);
  if (!status.ok()) return status;
  lock.reset();  // its removal is one of the names synced next
  // Every file is on the disk already: its name, and the lock file's
  // removal, are what is left.
  return options.sync ? SyncCaseDirectory() : Status();
}

}  // namespace casegen
