#include "options.h"

#include <getopt.h>

#include <cassert>
#include <cstring>
#include <vector>

#include "jobs.h"
#include "numbers.h"
#include "text.h"

#ifndef CASEGEN_VERSION
#error "the build defines CASEGEN_VERSION from the project version"
#endif

namespace casegen {
namespace {

constexpr char kShortOptions[] = ":s:C:j:vh";

// getopt_long's table: `val` is the short option each long one stands for.
// The long-only options have values past any letter.
constexpr int kVersion = 256;
constexpr int kClean = 257;
constexpr int kCheck = 258;
constexpr int kAnswer = 259;
constexpr int kExport = 260;
constexpr int kSamples = 261;
constexpr int kFirst = 262;
constexpr int kReport = 263;
constexpr int kPlan = 264;
constexpr int kVerify = 265;
constexpr int kOnly = 266;
const struct option kLongOptions[] = {
    {"seed", required_argument, nullptr, 's'},
    {"directory", required_argument, nullptr, 'C'},
    {"verbose", no_argument, nullptr, 'v'},
    {"clean", no_argument, nullptr, kClean},
    {"check", no_argument, nullptr, kCheck},
    {"report", no_argument, nullptr, kReport},
    {"answer", no_argument, nullptr, kAnswer},
    {"export", required_argument, nullptr, kExport},
    {"samples", required_argument, nullptr, kSamples},
    {"first", required_argument, nullptr, kFirst},
    {"jobs", required_argument, nullptr, 'j'},
    {"plan", required_argument, nullptr, kPlan},
    {"verify", no_argument, nullptr, kVerify},
    {"only", required_argument, nullptr, kOnly},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// What was wrong with a long option that getopt_long refused, judged from
// the argument as typed ("--name" or "--name=value"): glibc and mingw-w64
// report these cases differently, so the table decides.
Status RefusedLongOption(const char* typed) {
  const char* equals = std::strchr(typed, '=');
  const std::string name =
      equals ? std::string(typed + 2, equals) : std::string(typed + 2);
  std::vector<const struct option*> matches;
  for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
    if (name == o->name) {
      matches.assign(1, o);
      break;
    }
    if (!name.empty() &&
        std::strncmp(o->name, name.c_str(), name.size()) == 0) {
      matches.push_back(o);
    }
  }
  const std::string shown = "'--" + Escaped(name) + "'";
  if (matches.empty()) {
    return Status::BadParams("unknown option " + Shown("--" + name));
  }
  if (matches.size() > 1) {
    std::string list;
    for (const struct option* o : matches) {
      list += (list.empty() ? "--" : ", --") + std::string(o->name);
    }
    return Status::BadParams("option " + shown + " is ambiguous: " + list);
  }
  const std::string full = "'--" + std::string(matches[0]->name) + "'";
  if (matches[0]->has_arg == no_argument && equals != nullptr) {
    return Status::BadParams("option " + full + " takes no value");
  }
  return Status::BadParams("the option " +
                           Shown("--" + std::string(matches[0]->name)) +
                           " needs a value");
}

// The short option getopt_long refused: `letter` is its optopt.
Status RefusedShortOption(int letter, bool missing_value) {
  const std::string shown = Shown(std::string("-") + static_cast<char>(letter));
  if (missing_value) {
    return Status::BadParams("the option " + shown + " needs a value");
  }
  return Status::BadParams("unknown option " + shown);
}

// A seed is written in decimal, digits only, and fits 32 bits.
bool ParseSeed(const char* text, std::uint32_t* seed) {
  std::int64_t value;
  if (ParseDecimal(text, DecimalForm{false, true}, &value) !=
          ParseResult::kOk ||
      value > 0xFFFFFFFF) {
    return false;
  }
  *seed = static_cast<std::uint32_t>(value);
  return true;
}

// Case numbers from 1 separated by commas, as --only takes them.
bool ParseCaseList(const std::string& list, std::vector<std::int64_t>* cases) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    std::int64_t number;
    if (ParseDecimal(
            list.substr(at, comma == std::string::npos ? std::string::npos
                                                       : comma - at),
            DecimalForm{}, &number) != ParseResult::kOk ||
        number < 1) {
      return false;
    }
    cases->push_back(number);
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

}  // namespace

Status ParseOptions(int argc, char** argv, Options* options) {
  assert(argc >= 1);
  Options parsed;
  bool check = false;
  bool report = false;
  bool answer = false;
  bool exporting = false;
  std::string layout;
  bool samples = false;
  bool jobs = false;
  bool plan = false;
  bool verify = false;
  opterr = 0;  // every message is ours
  optind = 0;  // a fresh scan, also when called again (glibc and mingw-w64)
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    if (c == '?' || c == ':') {
      // The argument refused: where getopt_long stood, or the one it
      // stepped past (a long option always ends its argument).
      const int at = optind > before ? optind - 1 : before;
      const char* typed = at < argc ? argv[at] : "";
      if (typed[0] == '-' && typed[1] == '-') return RefusedLongOption(typed);
      return RefusedShortOption(optopt, c == ':');
    }
    switch (c) {
      case 's':
        if (!ParseSeed(optarg, &parsed.seed.emplace())) {
          return Status::BadParams(
              "the seed " + Shown(optarg) +
              " is not a whole number from 0 to 4294967295");
        }
        break;
      case 'C':
        parsed.directory = optarg;
        break;
      case 'v':
        parsed.verbose = true;
        break;
      case 'j': {
        std::int64_t number;
        if (ParseDecimal(optarg, DecimalForm{}, &number) != ParseResult::kOk ||
            number > kMostPairsAtOnce) {
          return Status::BadParams("--jobs takes a whole number from 0 to " +
                                   std::to_string(kMostPairsAtOnce) + ", not " +
                                   Shown(optarg));
        }
        jobs = true;
        parsed.jobs = static_cast<int>(number);
        break;
      }
      case kClean:
        parsed.clean = true;
        break;
      case kCheck:
        check = true;
        break;
      case kAnswer:
        answer = true;
        break;
      case kReport:
        report = true;
        break;
      case kExport:
        exporting = true;
        layout = optarg;
        break;
      case kSamples: {
        samples = true;
        // Case numbers separated by commas.
        const std::string list = optarg;
        std::size_t at = 0;
        for (;;) {
          const std::size_t comma = list.find(',', at);
          const std::string item = list.substr(
              at, comma == std::string::npos ? std::string::npos : comma - at);
          std::int64_t number;
          if (ParseDecimal(item, DecimalForm{}, &number) != ParseResult::kOk ||
              number < 1) {
            return Status::BadParams(
                "--samples takes case numbers from 1 "
                "separated by commas, not " +
                Shown(optarg));
          }
          parsed.samples.push_back(number);
          if (comma == std::string::npos) break;
          at = comma + 1;
        }
        break;
      }
      case kFirst: {
        std::int64_t number;
        if (ParseDecimal(optarg, DecimalForm{}, &number) != ParseResult::kOk) {
          return Status::BadParams("--first takes a whole number from 0, not " +
                                   Shown(optarg));
        }
        parsed.first = number;
        break;
      }
      case kPlan:
        plan = true;
        parsed.plan = optarg;
        break;
      case kVerify:
        verify = true;
        break;
      case kOnly:
        if (!ParseCaseList(optarg, &parsed.only)) {
          return Status::BadParams(
              "--only takes case numbers from 1 separated by commas, not " +
              Shown(optarg));
        }
        break;
      case 'h':
        parsed.action = Options::Action::kHelp;
        break;
      case kVersion:
        if (parsed.action != Options::Action::kHelp) {
          parsed.action = Options::Action::kVersion;
        }
        break;
      default:
        return RefusedShortOption(optopt, false);
    }
  }
  if (!parsed.only.empty() && !plan && !verify) {
    return Status::BadParams("--only is an option of --plan and --verify");
  }
  if ((plan || verify) && parsed.action == Options::Action::kRun) {
    const char* other = plan && verify ? "--verify"
                        : parsed.seed  ? "--seed"
                        : parsed.clean ? "--clean"
                        : check        ? "--check"
                        : report       ? "--report"
                        : answer       ? "--answer"
                        : exporting    ? "--export"
                        : samples      ? "--samples"
                        : parsed.first ? "--first"
                                       : nullptr;
    if (other != nullptr) {
      return Status::BadParams(
          std::string(plan ? "--plan makes the cases of its file: "
                           : "--verify makes the cases of the manifest: ") +
          other + " has no use with it");
    }
    if (optind < argc) {
      return Status::BadParams("unexpected argument " + Shown(argv[optind]));
    }
    parsed.action = plan ? Options::Action::kPlan : Options::Action::kVerify;
    *options = parsed;
    return Status();
  }
  if ((samples || parsed.first) && !exporting) {
    return Status::BadParams(std::string(samples ? "--samples" : "--first") +
                             " is an option of --export");
  }
  if (exporting && parsed.action == Options::Action::kRun) {
    const char* other = parsed.seed    ? "--seed"
                        : parsed.clean ? "--clean"
                        : check        ? "--check"
                        : answer       ? "--answer"
                                       : nullptr;
    if (other != nullptr) {
      return Status::BadParams(std::string("--export writes a copy of the "
                                           "set: ") +
                               other + " has no use with it");
    }
    if (!ParseExportLayout(layout, &parsed.layout)) {
      return Status::BadParams(
          "--export takes plain, problemtools, polygon "
          "or cms, not " +
          Shown(layout));
    }
    if (samples && parsed.layout != ExportLayout::kProblemtools) {
      return Status::BadParams("--samples is for --export=problemtools");
    }
    if (argc - optind != 1) {
      return Status::BadParams(
          "--export takes one directory to write, after the options");
    }
    parsed.export_dir = argv[optind];
    parsed.action = Options::Action::kExport;
    *options = parsed;
    return Status();
  }
  if (answer && parsed.action == Options::Action::kRun) {
    const char* other = parsed.seed        ? "--seed"
                        : parsed.clean     ? "--clean"
                        : check            ? "--check"
                        : parsed.directory ? "--directory"
                        : jobs             ? "--jobs"
                                           : nullptr;
    if (other != nullptr) {
      return Status::BadParams(std::string("--answer reads the files named: ") +
                               other + " has no use with it");
    }
    parsed.files.assign(argv + optind, argv + argc);
    parsed.action = Options::Action::kAnswer;
    *options = parsed;
    return Status();
  }
  if (optind < argc) {
    return Status::BadParams("unexpected argument " + Shown(argv[optind]) +
                             " (the parameters are read from standard input)");
  }
  if (report && parsed.action == Options::Action::kRun) {
    if (parsed.seed || parsed.clean || check || answer || exporting) {
      return Status::BadParams(std::string("--report writes nothing: ") +
                               (parsed.seed    ? "--seed"
                                : parsed.clean ? "--clean"
                                : check        ? "--check"
                                : answer       ? "--answer"
                                               : "--export") +
                               " has no use with it");
    }
    parsed.action = Options::Action::kReport;
  }
  if (check && parsed.action == Options::Action::kRun) {
    if (parsed.seed || parsed.clean) {
      return Status::BadParams(std::string("--check writes nothing: ") +
                               (parsed.seed ? "--seed" : "--clean") +
                               " has no use with it");
    }
    parsed.action = Options::Action::kCheck;
  }
  *options = parsed;
  return Status();
}

std::string UsageText() {
  // Kept within 76 columns, with no word broken across lines, so that
  // help2man renders it as it stands.
  static_assert(kMostPairsAtOnce == 256, "the text names the most --jobs");
  return "Usage: casegen [OPTION]... < PARAMETERS\n"
         "  or:  casegen --check [-v] [-j N] [-C DIR]\n"
         "  or:  casegen --report [-v] [-j N] [-C DIR]\n"
         "  or:  casegen --answer [FILE]...\n"
         "  or:  casegen --export=LAYOUT [-C DIR] [--first=N] DEST\n"
         "  or:  casegen --plan=FILE [--only=LIST] [-C DIR]\n"
         "  or:  casegen --verify [--only=LIST] [-C DIR]\n"
         "Write test cases for counting the contiguous stretches whose sum is\n"
         "at most a limit: for case N, the input .N.in and its answer .N.out.\n"
         "\n"
         "PARAMETERS: the number of cases, then for each case how many values\n"
         "to draw, the sum limit and the largest value, as decimal integers\n"
         "separated by white space.\n"
         "\n"
         "  -s, --seed=N           seed the draws with N (0 to 4294967295)\n"
         "                         instead of the clock in whole seconds\n"
         "  -C, --directory=DIR    write (or check) the case files in DIR\n"
         "  -v, --verbose          report the seed, each case and a summary\n"
         "                         (with --report, the processor level) on\n"
         "                         standard error\n"
         "      --clean            remove the case files numbered above the\n"
         "                         case count, left from an earlier run\n"
         "      --check            write nothing: check that every .N.in in\n"
         "                         the directory is in casegen's format and\n"
         "                         that its .N.out holds its answer\n"
         "      --report           check, then print each case's facts and\n"
         "                         the classic wrong solutions it catches\n"
         "      --answer           print the answer of each hand-made case\n"
         "                         FILE (standard input where none or -)\n"
         "      --export=LAYOUT    check the set, then copy it into DEST\n"
         "                         (absent or empty) for a judge: plain,\n"
         "                         problemtools, polygon or cms\n"
         "      --first=N          number the exported cases from N\n"
         "      --samples=LIST     with problemtools: the cases, such as\n"
         "                         1,2, that go to data/sample\n"
         "      --plan=FILE        write the cases of a plan, one a line (- "
         "for\n"
         "                         standard input), and casegen.manifest\n"
         "      --verify           make the cases of casegen.manifest again\n"
         "                         and compare them with the files\n"
         "      --only=LIST        with --plan or --verify: only the cases,\n"
         "                         such as 2,5\n"
         "  -j, --jobs=N           write, or with --check, --report and\n"
         "                         --export read, up to N cases at once (0: "
         "one\n"
         "                         a processor, at most 256)\n"
         "  -h, --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Exit status:\n"
         "  0  every case was written (with --check: every pair holds)\n"
         "  1  standard input could not be read; the -C directory could not\n"
         "     be entered; a case file could not be written or put in place;\n"
         "     another run holds the directory, or it cannot be locked; the\n"
         "     help or version text could not be written; with --check, a\n"
         "     pair that does not hold; with --answer, a FILE that cannot\n"
         "     be read or is not a case; with --verify, a case that differs\n"
         "  2  the parameters, the plan, the arguments or CASEGEN_CPU are\n"
         "     malformed\n"
         "\n"
         "Environment: CASEGEN_CPU=portable, avx2 or avx512 caps the "
         "processor\n"
         "level of the fast paths; every level writes the same files.\n";
}

std::string VersionText() {
  return "casegen " CASEGEN_VERSION
         "\n"
         "Copyright (C) 2026 The casegen developers\n"
         "License: MIT <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace casegen
