// The speed baseline: the same run written the plain way, with formatted
// input and output per number through standard output reopened onto each
// case file, and a hardware remainder per step. Kept only to be timed
// against; it checks nothing.

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

long long values[1000010];
std::uint32_t state;

long long Draw() {
  state = state * 214013u + 2531011u;
  return (state >> 16) & 0x7FFF;
}

}  // namespace

int main() {
  long long cases = 0;
  if (std::scanf("%lld", &cases) != 1) return 2;
  state = static_cast<std::uint32_t>(std::time(nullptr));
  for (long long i = 1; i <= cases; ++i) {
    char infile[32];
    char outfile[32];
    std::snprintf(infile, sizeof infile, ".%lld.in", i);
    if (std::freopen(infile, "w", stdout) == nullptr) return 1;
    long long count = 0, limit = 0, bound = 0;
    if (std::scanf("%lld %lld %lld", &count, &limit, &bound) != 3) return 2;
    std::printf("%lld %lld\n", count, limit);
    for (long long j = 0; j < count; ++j) {
      long long t = Draw() % bound + 1;
      t = t * Draw() % bound + 1;
      t = t * Draw() % bound + 1;
      t = t * Draw() % bound + 1;
      values[j] = t;
      std::printf("%lld ", values[j]);
    }
    long long sum = 0, answer = 0, left = 0;
    for (long long right = 0; right < count;) {
      sum += values[right++];
      while (sum > limit) sum -= values[left++];
      answer = (answer + right - left) % 1000000007;
    }
    std::snprintf(outfile, sizeof outfile, ".%lld.out", i);
    if (std::freopen(outfile, "w", stdout) == nullptr) return 1;
    std::printf("%lld", answer);
  }
  return 0;
}
