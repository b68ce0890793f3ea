#include "options.h"

#include <getopt.h>

#include <cassert>
#include <cstring>

#include "platform.h"
#include "text.h"

#ifndef CASEGEN_VERSION
#error "the build defines CASEGEN_VERSION from the project version"
#endif

namespace casegen {
namespace {

constexpr char kShortOptions[] = ":s:C:vh";

// getopt_long's table: `val` is the short option each long one stands for.
// --version has no short form; kVersion stands for it.
constexpr int kVersion = 256;
const struct option kLongOptions[] = {
    {"seed", required_argument, nullptr, 's'},
    {"directory", required_argument, nullptr, 'C'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The option getopt_long just refused, as the user typed it: a long
// option is named by the argument it stood in (up to any "="), a short one
// by its letter. `letter` is getopt_long's optopt: 0 for an unknown long
// option, else the short option meant (a long option's own letter too).
std::string RefusedOption(char** argv, int letter) {
  const char* typed = argv[optind - 1];
  if (optind >= 2 && typed[0] == '-' && typed[1] == '-') {
    const char* end = std::strchr(typed, '=');
    const std::string name = end ? std::string(typed + 2, end) : typed + 2;
    bool meant = letter == 0;
    for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
      meant = meant || (o->val == letter && name == o->name);
    }
    if (meant) return Shown("--" + name);
  }
  return Shown(std::string("-") + static_cast<char>(letter));
}

// A seed is written in decimal, digits only, and fits 32 bits.
bool ParseSeed(const char* text, std::uint32_t* seed) {
  if (*text == '\0') return false;
  std::uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > 0xFFFFFFFFu) return false;
  }
  *seed = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

Status ParseOptions(int argc, char** argv, Options* options) {
  assert(argc >= 1);
  Options parsed;
  opterr = 0;  // every message is ours
  optind = 0;  // a fresh scan, also when called again (glibc and mingw-w64)
  for (;;) {
    const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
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
      case 'h':
        parsed.action = Options::Action::kHelp;
        break;
      case kVersion:
        if (parsed.action != Options::Action::kHelp) {
          parsed.action = Options::Action::kVersion;
        }
        break;
      case ':':
        return Status::BadParams("the option " + RefusedOption(argv, optopt) +
                                 " needs a value");
      default:
        return Status::BadParams("unknown option " +
                                 RefusedOption(argv, optopt));
    }
  }
  if (optind < argc) {
    return Status::BadParams("unexpected argument " + Shown(argv[optind]) +
                             " (the parameters are read from standard input)");
  }
  *options = parsed;
  return Status();
}

std::string UsageText() {
  return "Usage: casegen [OPTION]... < PARAMETERS\n"
         "Write test cases for counting the contiguous stretches whose sum is\n"
         "at most a limit: for case N, the input .N.in and its answer .N.out.\n"
         "\n"
         "PARAMETERS: the number of cases, then for each case how many values\n"
         "to draw, the sum limit and the largest value, as whitespace-\n"
         "separated decimal integers.\n"
         "\n"
         "  -s, --seed=N       seed the draws with N (0 to 4294967295) "
         "instead\n"
         "                     of the clock in whole seconds\n"
         "  -C, --directory=DIR  write the case files in DIR\n"
         "  -v, --verbose      report the seed and each case written on\n"
         "                     standard error\n"
         "  -h, --help         show this help and exit\n"
         "      --version      show the version and exit\n"
         "\n"
         "Exit status: 0 when every case was written, 1 when standard input\n"
         "or a case file failed, 2 when the parameters or the arguments are\n"
         "malformed.\n";
}

std::string VersionText() { return "casegen " CASEGEN_VERSION; }

Status EnterDirectory(const std::string& directory) {
  platform::SysError error;
  if (!platform::ChangeDirectory(directory.c_str(), &error)) {
    return Status::IoError("cannot enter the directory " + Shown(directory) +
                           ": " + platform::ErrorText(error));
  }
  return Status();
}

}  // namespace casegen
