#include "check.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "case_dir.h"
#include "case_format.h"
#include "case_stream.h"
#include "file_reader.h"
#include "kernels.h"
#include "lock_file.h"
#include "names.h"
#include "numbers.h"
#include "params.h"
#include "platform.h"
#include "running_count.h"
#include "window.h"

namespace casegen {
namespace {

struct CaseEntry {
  std::int64_t case_number;
  CaseRole role;
  bool operator<(const CaseEntry& other) const {
    return case_number != other.case_number ? case_number < other.case_number
                                            : role < other.role;
  }
};

// What the directory holds of the tool's names: the case files, and what
// an interrupted run left (its temporaries, set-aside files and marks).
struct Listing {
  std::vector<CaseEntry> cases;
  std::vector<std::string> leftovers;
  bool lock_file = false;
};

bool CollectCaseFile(const char* entry, void* context) {
  Listing& listing = *static_cast<Listing*>(context);
  OwnName own;
  if (std::strcmp(entry, kLockName) == 0) {
    listing.lock_file = true;
  } else if (!ParseOwnName(entry, &own)) {
    // Not the tool's.
  } else if (own.kind == NameKind::kCaseFile) {
    listing.cases.push_back({own.case_number, own.role});
  } else {
    listing.leftovers.push_back(entry);
  }
  return true;
}

constexpr char kRepairNote[] =
    ": left by an interrupted run; the next run that writes cases here "
    "puts the directory right";

// The problem line of the case numbers first to last, none of whose files
// stands.
std::string Gap(std::int64_t first, std::int64_t last) {
  if (first == last) {
    return "case " + std::to_string(first) + " is missing: no " +
           ShownName(CaseFileName(first, kInputFile)) + " or " +
           ShownName(CaseFileName(first, kAnswerFile));
  }
  return "cases " + std::to_string(first) + " to " + std::to_string(last) +
         " are missing: no " + ShownName(CaseFileName(first, kInputFile)) +
         " to " + ShownName(CaseFileName(last, kAnswerFile));
}

// Why a case file of at most `largest` bytes was not read.
std::string UnreadReason(platform::ReadResult result, std::uint64_t largest,
                         const platform::SysError& error) {
  switch (result) {
    case platform::ReadResult::kNotAFile:
      return "not a plain file (a link, a directory or a device): not read";
    case platform::ReadResult::kTooLarge:
      return "larger than casegen writes (" + std::to_string(largest) +
             " bytes at most): not read";
    case platform::ReadResult::kFailed:
    case platform::ReadResult::kRead:
      break;
  }
  return "cannot read: " + platform::ErrorText(error);
}

// Reads the case file `name` whole, or reports in *reason why not.
bool ReadCaseFile(const std::string& name, std::uint64_t largest,
                  std::string* text, std::string* reason) {
  platform::SysError error;
  const platform::ReadResult result =
      ReadPlainFile(name.c_str(), largest, text, &error);
  if (result == platform::ReadResult::kRead) return true;
  *reason = UnreadReason(result, largest, error);
  return false;
}

// How far reading an input file got.
enum class InputRead { kParsed, kUnread, kMalformed, kOutgrown };

// Where ReadInputFile counts the values: as they are read, in a room of at
// most `most` entries of `values` (RunningCount), or with no room given,
// over the whole table in parsed->values.
// With `tallied_for`, the case is tallied for that observer, and read again
// whole (kOutgrown) where it needs the table; *tally (given with it) is
// set only where the values were all tallied as they were read.
struct ValueRoom {
  std::vector<std::int64_t>* values;
  std::int64_t most;
  const CheckObserver* tallied_for = nullptr;
  std::optional<ValueTally>* tally = nullptr;
};

// Reads the input file `name` into *parsed as ParseInputText parses its
// text, a block at a time, and sets *stretches to its count. With a room,
// only the values its window may still read are held, parsed->values is
// left as it is (the room may be theirs) but where the plain parse runs,
// and kOutgrown says where the window outgrew the room. Where the
// fast reading stops short of the end, the file is read whole once more
// and parsed the plain way, which names the slip in *reason; so does a file
// that cannot be read. `block` is kept from file to file.
InputRead ReadInputFile(const std::string& name, const Kernels& kernels,
                        const ValueRoom* room, std::vector<char>* block,
                        ParsedInput* parsed, std::uint64_t* stretches,
                        std::string* reason) {
  // A block stays in the cache while it is parsed; a header line is at
  // most 30 bytes.
  constexpr std::size_t kBlock = 256 * 1024;
  constexpr std::size_t kHeaderRoom = 64;
  block->resize(kBlock);
  FileReader reader;
  platform::SysError error;
  auto unread = [&](platform::ReadResult result) {
    *reason = UnreadReason(result, kLargestInputFile, error);
    return InputRead::kUnread;
  };
  auto count_whole = [&]() {
    *stretches = CountFitting(kernels, parsed->values.data(),
                              static_cast<std::int64_t>(parsed->values.size()),
                              parsed->limit, parsed->largest);
    return InputRead::kParsed;
  };
  auto whole = [&]() {
    std::string text;
    if (!ReadCaseFile(name, kLargestInputFile, &text, reason)) {
      return InputRead::kUnread;
    }
    return ParseInputText(text, parsed, reason) ? count_whole()
                                                : InputRead::kMalformed;
  };
  platform::ReadResult result =
      reader.Open(name.c_str(), kLargestInputFile, &error);
  if (result != platform::ReadResult::kRead) return unread(result);
  char* const data = block->data();
  std::size_t held = 0;  // bytes in the block
  bool ended = false;
  // Fills the block after its first `held` bytes, or finds the end.
  auto fill = [&]() {
    while (!ended && held < kBlock) {
      std::size_t got = 0;
      result = reader.Read(data + held, kBlock - held, &got, &error);
      if (result != platform::ReadResult::kRead) return false;
      ended = got == 0;
      held += got;
    }
    return true;
  };
  if (!fill()) return unread(result);
  std::size_t at = 0;
  if (!ReadHeader(std::string(data, std::min(held, kHeaderRoom)), &at, parsed,
                  reason, room == nullptr)) {
    return whole();
  }
  const std::int64_t n = std::max<std::int64_t>(parsed->count, 0);
  std::optional<RunningCount> running;
  if (room != nullptr) {
    // Twice the values where that is less than the most: a window of the
    // whole case then fits in half of it.
    const std::int64_t size =
        std::min(room->most, std::max<std::int64_t>(2, 2 * n));
    if (room->values->size() < static_cast<std::size_t>(size)) {
      room->values->resize(static_cast<std::size_t>(size));
    }
    running.emplace(kernels, parsed->limit, room->values->data(), size,
                    room->tallied_for != nullptr);
  }
  // Whether the values so far need the whole table after all.
  auto needs_table = [&]() {
    return running && room->tallied_for != nullptr &&
           room->tallied_for->NeedsTable(parsed->limit, running->tally());
  };
  if (needs_table()) return InputRead::kOutgrown;
  std::int64_t* const table = parsed->values.data();
  std::int64_t k = 0, largest = 0;
  // Where value k goes, and how many values may go there at once.
  auto store = [&]() { return running ? running->next() : table + k; };
  auto room_for = [&]() {
    return running ? std::min(n - k, running->space()) : n - k;
  };
  for (;;) {
    bool slip = false;
    const std::int64_t want = room_for();
    const std::int64_t got =
        ReadValuesFast(data, data + held, &at, want, store(), &largest, &slip);
    if (running && (!running->Take(got, largest) || needs_table())) {
      return InputRead::kOutgrown;
    }
    k += got;
    if (slip) return whole();
    if (k == n) break;
    if (running && got == want) continue;  // the room filled: read on
    if (ended) {
      // The last few values, a byte at a time, each of two bytes at least.
      const std::string tail(data + at, held - at);
      std::vector<std::int64_t> last(tail.size() / 2 + 1);
      std::size_t in_tail = 0;
      if (!ReadValuesPlain(tail, &in_tail, k, n, last.data(), &largest,
                           reason)) {
        return whole();
      }
      for (std::int64_t j = 0; k < n;) {
        const std::int64_t take = room_for();
        std::memcpy(store(), last.data() + j,
                    static_cast<std::size_t>(take) * sizeof last[0]);
        if (running && (!running->Take(take, largest) || needs_table())) {
          return InputRead::kOutgrown;
        }
        j += take;
        k += take;
      }
      at += in_tail;
      break;
    }
    std::memmove(data, data + at, held - at);
    held -= at;
    at = 0;
    if (!fill()) return unread(result);
  }
  if (k < n || at != held) return whole();
  if (!ended) {
    held = at = 0;
    if (!fill()) return unread(result);
    if (held != 0) return whole();
  }
  parsed->largest = largest;
  if (!running) return count_whole();
  *stretches = running->stretches();
  if (room->tallied_for != nullptr) *room->tally = running->tally();
  return InputRead::kParsed;
}

}  // namespace

CheckObserver::~CheckObserver() = default;
void CheckObserver::Listed(std::int64_t) {}
bool CheckObserver::TakesValues() const { return true; }
bool CheckObserver::Tallies() const { return false; }
bool CheckObserver::NeedsTable(std::int64_t, const ValueTally&) const {
  return false;
}
void CheckObserver::Tallied(std::int64_t, std::int64_t, std::int64_t,
                            std::uint64_t, const ValueTally&) {}
void CheckObserver::Parsed(std::int64_t, ParsedInput&, std::uint64_t) {}
void CheckObserver::Problem(const std::string&) {}
void CheckObserver::Holds(std::int64_t, std::int64_t, std::int64_t) {}

bool CheckInputText(const std::string& text, std::int64_t* values,
                    std::int64_t* answer, std::string* reason) {
  ParsedInput parsed;
  if (!ParseInputText(text, &parsed, reason)) return false;
  const std::int64_t n = static_cast<std::int64_t>(parsed.values.size());
  *values = n;
  *answer = static_cast<std::int64_t>(
      CountFitting(ActiveKernels(), parsed.values.data(), n, parsed.limit,
                   parsed.largest) %
      static_cast<std::uint64_t>(kAnswerModulus));
  return true;
}

namespace {

Status RunIsWriting() {
  return Status::IoError(
      "another run is writing case files in this directory: check again "
      "once it ends");
}

// What one case's check found, told to the observer in case order only
// once the directory is known to have stood still while it was read.
struct Finding {
  std::string problem;  // empty: the case holds
  std::int64_t case_number = 0, values = 0, answer = 0;
};

}  // namespace

namespace {

// One case number of the listing, and what its check found.
struct CaseSlot {
  std::int64_t number = 0;
  bool has[2] = {false, false};
  std::string gap;  // the problem line of the numbers missing before it
  Finding finding;
};

// What a thread of the check keeps from case to case: the pages of its
// buffers are touched once.
struct CaseReader {
  std::vector<char> block;
  std::string text;
  ParsedInput input;  // its values are the room where a case is counted
};

// The values a check holds of a case whose observer takes none: as much
// of a table as a generating run holds of a case whose windows are short.
constexpr std::int64_t kRoomValues = CaseStream::kSlideValues;

// Reads and counts the input file `name`: as it is read, in a room of at
// most room_values where given (read again whole where its window outgrows the
// room, which *read_again then tells), else over the whole table.
// With `tallied_for`, the case is tallied as it is read, for that
// observer: *tally is set where it was tallied to the end, and is empty
// where the values were read into a table instead.
InputRead CountInput(const std::string& name, const Kernels& kernels,
                     std::int64_t room_values, CaseReader* reader,
                     std::uint64_t* stretches, std::string* reason,
                     bool* read_again = nullptr,
                     const CheckObserver* tallied_for = nullptr,
                     std::optional<ValueTally>* tally = nullptr) {
  assert(tallied_for == nullptr || tally != nullptr);
  if (read_again != nullptr) *read_again = false;
  if (tally != nullptr) tally->reset();
  std::vector<std::int64_t>& values = reader->input.values;
  if (room_values > 0) {
    const ValueRoom room{&values, room_values, tallied_for, tally};
    const InputRead how = ReadInputFile(name, kernels, &room, &reader->block,
                                        &reader->input, stretches, reason);
    if (how != InputRead::kOutgrown) return how;
    if (read_again != nullptr) *read_again = true;
    // Freed before the whole table is made: the two are never held at once.
    std::vector<std::int64_t>().swap(values);
  }
  return ReadInputFile(name, kernels, nullptr, &reader->block, &reader->input,
                       stretches, reason);
}

Finding CheckCase(const CaseSlot& slot, const Kernels& kernels,
                  CaseReader* reader, CheckObserver* observer) {
  const std::int64_t number = slot.number;
  Finding found;
  auto problem = [&](std::string message) {
    found.problem = std::move(message);
    return found;
  };
  const std::string in_name = CaseFileName(number, kInputFile);
  const std::string out_name = CaseFileName(number, kAnswerFile);
  if (!slot.has[kInputFile]) {
    return problem(ShownName(out_name) + ": no " + ShownName(in_name));
  }
  std::string reason;
  std::int64_t values = 0, expected = 0;
  std::uint64_t stretches = 0;
  bool read = false, parsed = false;
  ParsedInput& input = reader->input;
  const bool takes_values = observer->TakesValues();
  const bool tallies = !takes_values && observer->Tallies();
  try {
    std::optional<ValueTally> tally;
    const InputRead how = CountInput(
        in_name, kernels, takes_values ? 0 : kRoomValues, reader, &stretches,
        &reason, nullptr, tallies ? observer : nullptr, &tally);
    read = how != InputRead::kUnread;
    parsed = how == InputRead::kParsed;
    if (parsed) {
      values = std::max<std::int64_t>(input.count, 0);
      expected = static_cast<std::int64_t>(
          stretches % static_cast<std::uint64_t>(kAnswerModulus));
      if (tally) {
        observer->Tallied(number, input.count, input.limit, stretches, *tally);
      } else if (takes_values || tallies) {
        observer->Parsed(number, input, stretches);
      }
    }
  } catch (const std::bad_alloc&) {
    return problem(ShownName(in_name) + ": not enough memory to check it");
  }
  if (!read) return problem(ShownName(in_name) + ": " + reason);
  if (!parsed) {
    return problem(ShownName(in_name) + ": not in casegen's format: " + reason);
  }
  if (!slot.has[kAnswerFile]) {
    return problem(ShownName(in_name) + ": no " + ShownName(out_name));
  }
  std::string& text = reader->text;
  if (!ReadCaseFile(out_name, kLargestAnswerFile, &text, &reason)) {
    return problem(ShownName(out_name) + ": " + reason);
  }
  std::int64_t answer;
  if (!ParseAnswerText(text, &answer, &reason)) {
    return problem(ShownName(out_name) +
                   ": not in casegen's format: " + reason);
  }
  if (answer != expected) {
    return problem(ShownName(out_name) + ": answer " + std::to_string(answer) +
                   ", expected " + std::to_string(expected));
  }
  found.case_number = number;
  found.values = values;
  found.answer = answer;
  return found;
}

// Checks slots[*next..) as the shared counter hands them out.
void CheckSlots(std::vector<CaseSlot>* slots, std::atomic<std::size_t>* next,
                CheckObserver* observer) {
  const Kernels& kernels = ActiveKernels();
  CaseReader reader;
  for (;;) {
    const std::size_t k = next->fetch_add(1);
    if (k >= slots->size()) return;
    CaseSlot& slot = (*slots)[k];
    try {
      slot.finding = CheckCase(slot, kernels, &reader, observer);
    } catch (const std::bad_alloc&) {
      slot.finding = Finding();
      slot.finding.problem =
          "not enough memory to check case " + std::to_string(slot.number);
    }
  }
}

}  // namespace

bool TallyInputFile(const std::string& name, std::int64_t room_values,
                    const CheckObserver& observer, std::uint64_t* stretches,
                    ValueTally* tally, ParsedInput* parsed, bool* read_again,
                    std::string* reason) {
  assert(room_values >= 2);
  CaseReader reader;
  std::optional<ValueTally> tallied;
  const bool ok =
      CountInput(name, ActiveKernels(), room_values, &reader, stretches, reason,
                 read_again, &observer, &tallied) == InputRead::kParsed;
  *parsed = std::move(reader.input);
  *read_again = !tallied;
  if (tallied) *tally = *tallied;
  return ok;
}

bool CountInputFile(const std::string& name, std::int64_t room_values,
                    std::uint64_t* stretches, bool* read_again,
                    std::string* reason) {
  assert(room_values >= 2);
  CaseReader reader;
  return CountInput(name, ActiveKernels(), room_values, &reader, stretches,
                    reason, read_again) == InputRead::kParsed;
}

Status CheckCaseFiles(CheckObserver* observer, CheckSummary* summary,
                      int jobs) {
  assert(observer != nullptr);
  *summary = CheckSummary();
  // A run writing meanwhile would show problems that do not exist at rest:
  // a held lock, or a directory changed between the first look and the
  // last, ends the check with one line instead.
  if (DirectoryLockHeld()) return RunIsWriting();
  std::string stamp_before, stamp_after;
  const bool stamped = platform::DirectoryStamp(&stamp_before);
  Listing listing;
  Status listed = ForEachCaseDirectoryName(CollectCaseFile, &listing);
  if (!listed.ok()) return listed;
  std::vector<CaseEntry>& entries = listing.cases;
  std::sort(entries.begin(), entries.end());
  std::sort(listing.leftovers.begin(), listing.leftovers.end());
  std::vector<Finding> findings;
  auto problem = [&](const std::string& message) {
    Finding finding;
    finding.problem = message;
    findings.push_back(std::move(finding));
  };
  // What an interrupted run left explains what is missing below: first.
  if (listing.lock_file && LockFileLeftByARun()) {
    problem(ShownName(kLockName) + kRepairNote);
  }
  for (const std::string& name : listing.leftovers) {
    problem(ShownName(name) + kRepairNote);
  }
  observer->Listed(entries.empty() ? 0 : entries.back().case_number);
  std::vector<CaseSlot> slots;
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < entries.size();) {
    CaseSlot slot;
    slot.number = entries[i].case_number;
    if (slot.number > previous + 1)
      slot.gap = Gap(previous + 1, slot.number - 1);
    previous = slot.number;
    for (; i < entries.size() && entries[i].case_number == slot.number; ++i) {
      slot.has[entries[i].role] = true;
    }
    slots.push_back(std::move(slot));
  }
  summary->cases = static_cast<std::int64_t>(slots.size());
  // The cases are shared among the threads as each is free; this one is
  // one of them.
  std::atomic<std::size_t> next{0};
  const int threads = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max(jobs, 1)), slots.size()));
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(CheckSlots, &slots, &next, observer);
    } catch (const std::system_error&) {
      break;  // the threads there are share the cases
    }
  }
  CheckSlots(&slots, &next, observer);
  for (std::thread& helper : helpers) helper.join();
  for (CaseSlot& slot : slots) {
    if (!slot.gap.empty()) problem(slot.gap);
    findings.push_back(std::move(slot.finding));
  }
  if (stamped && (!platform::DirectoryStamp(&stamp_after) ||
                  stamp_after != stamp_before)) {
    return RunIsWriting();
  }
  for (const Finding& finding : findings) {
    if (finding.problem.empty()) {
      observer->Holds(finding.case_number, finding.values, finding.answer);
    } else {
      observer->Problem(finding.problem);
      ++summary->problems;
    }
  }
  return Status();
}

}  // namespace casegen
