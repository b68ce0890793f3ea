#include "mistakes.h"

namespace casegen {
namespace {

// Each program as the manual prints it, and as `gcc -fwrapv` builds it
// (the report simulates the wrapping of two's complement where a program
// wraps). The arrays hold the largest case casegen writes.
constexpr MistakeEntry kTable[] = {
    {Mistake::kNoMod, "nomod", Verdict::kWrongAnswer,
     "The count is never reduced.",
     R"c(/* nomod */
long long a[1000010];
int main(void) {
  long long n, lim, ans = 0, l = 0;
  unsigned long long s = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (l <= r && s > lim) s -= a[l++];
    ans = ans + r - l + 1;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kCount32, "count32", Verdict::kWrongAnswer,
     "The count in a signed 32-bit integer, reduced only at the end.",
     R"c(/* count32 */
long long a[1000010];
int main(void) {
  long long n, lim, l = 0;
  int ans = 0;
  unsigned long long s = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (l <= r && s > lim) s -= a[l++];
    ans = ans + r - l + 1;
  }
  printf("%d\n", ans % M);
}
)c"},
    {Mistake::kSum32, "sum32", Verdict::kWrongAnswer,
     "Two pointers whose window sum is a signed 32-bit integer; the values and "
     "the limit are read into 64 bits.",
     R"c(/* sum32 */
long long a[1000010];
int main(void) {
  long long n, lim, ans = 0, l = 0;
  int s = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (l <= r && s > lim) s -= a[l++];
    ans = (ans + r - l + 1) % M;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kValue32, "value32", Verdict::kWrongAnswer,
     "The values read into signed 32-bit integers with `%d`, which keeps their "
     "low 32 bits; the limit in 64 bits.",
     R"c(/* value32 */
int a[1000010];
int main(void) {
  long long n, lim, ans = 0, l = 0;
  long long s = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%d", &a[i]);
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (l <= r && s > lim) s -= a[l++];
    ans = (ans + r - l + 1) % M;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kStrict, "strict", Verdict::kWrongAnswer,
     "`<` in place of `<=`: the window shrinks while its sum is at least the "
     "limit.",
     R"c(/* strict */
long long a[1000010];
int main(void) {
  long long n, lim, ans = 0, l = 0;
  unsigned long long s = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (l <= r && s >= lim) s -= a[l++];
    ans = (ans + r - l + 1) % M;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kSum64, "sum64", Verdict::kWrongAnswer,
     "Two pointers whose window sum is a signed 64-bit integer: it wraps where "
     "the limit plus a value passes 2^63 - 1.",
     R"c(/* sum64 */
long long a[1000010];
int main(void) {
  long long n, lim, ans = 0, l = 0;
  long long s = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (l <= r && s > lim) s -= a[l++];
    ans = (ans + r - l + 1) % M;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kPrefix64, "prefix64", Verdict::kWrongAnswer,
     "Signed 64-bit prefix sums, and a binary search for each right end's "
     "first left end.",
     R"c(/* prefix64 */
long long p[1000011];
int main(void) {
  long long n, lim, ans = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) {
    scanf("%lld", &p[i + 1]);
    p[i + 1] += p[i];
  }
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    long long lo = 0, hi = r + 1;
    while (lo < hi) {
      long long mid = lo + (hi - lo) / 2;
      if (p[r + 1] - p[mid] > lim) lo = mid + 1; else hi = mid;
    }
    ans = (ans + r + 1 - lo) % M;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kUnsignedLimit, "unsigned-limit", Verdict::kWrongAnswer,
     "The limit read as an unsigned 64-bit integer: a negative one becomes a "
     "huge one, which no sum passes.",
     R"c(/* unsigned-limit */
long long a[1000010];
int main(void) {
  long long n, ans = 0, l = 0;
  unsigned long long lim;
  unsigned long long s = 0;
  scanf("%lld %llu", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (l <= r && s > lim) s -= a[l++];
    ans = (ans + r - l + 1) % M;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kUnguarded, "unguarded", Verdict::kRuntimeError,
     "The shrinking loop without `l <= r`, and nothing else done about a "
     "negative limit: the loop then runs past the window and reads outside the "
     "values.",
     R"c(/* unguarded */
long long a[1000010];
int main(void) {
  long long n, lim, ans = 0, l = 0;
  long long s = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  for (long long r = 0; r < n; r++) {
    s += a[r];
    while (s > lim) s -= a[l++];
    ans = (ans + r - l + 1) % M;
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kQuadratic, "quadratic", Verdict::kTimeLimit,
     "Every stretch tried: n(n+1)/2 steps (none under a negative limit), "
     "caught where they pass 2*10^9 (about two seconds).",
     R"c(/* quadratic */
long long a[1000010];
int main(void) {
  long long n, lim, ans = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long l = 0; l < n; l++) {
    unsigned long long s = 0;
    for (long long r = l; r < n; r++) {
      s += a[r];
      if (s <= lim) ans = (ans + 1) % M;
    }
  }
  printf("%lld\n", ans);
}
)c"},
    {Mistake::kBrute, "brute", Verdict::kTimeLimit,
     "Each left end extended until the first stretch that does not fit: the "
     "count before the modulo plus n steps (none under a negative limit), "
     "caught where they pass 2*10^9.",
     R"c(/* brute */
long long a[1000010];
int main(void) {
  long long n, lim, ans = 0;
  scanf("%lld %lld", &n, &lim);
  for (long long i = 0; i < n; i++) scanf("%lld", &a[i]);
  if (lim < 0) n = 0;
  for (long long l = 0; l < n; l++) {
    unsigned long long s = 0;
    for (long long r = l; r < n && (s += a[r]) <= lim; r++) {
      ans = (ans + 1) % M;
    }
  }
  printf("%lld\n", ans);
}
)c"},
};

constexpr bool InTableOrder() {
  for (int m = 0; m < kMistakes; ++m) {
    if (kTable[m].mistake != static_cast<Mistake>(m)) return false;
  }
  return true;
}
static_assert(sizeof kTable / sizeof kTable[0] == kMistakes,
              "an entry for each mistake");
static_assert(InTableOrder(), "the entries in the order of Mistake");

}  // namespace

const char kMistakePrelude[] = "#include <stdio.h>\n#define M 1000000007\n";

const MistakeEntry& EntryOf(Mistake mistake) {
  return kTable[static_cast<int>(mistake)];
}

const char* MistakeName(Mistake mistake) { return EntryOf(mistake).name; }

Verdict VerdictOf(Mistake mistake) { return EntryOf(mistake).verdict; }

const char* VerdictWords(Verdict verdict) {
  switch (verdict) {
    case Verdict::kAccepted:
      return "accepted";
    case Verdict::kMemoryLimit:
      return "memory limit exceeded";
    case Verdict::kOutputLimit:
      return "output limit exceeded";
    case Verdict::kWrongAnswer:
      return "wrong answer";
    case Verdict::kRuntimeError:
      return "run-time error";
    case Verdict::kTimeLimit:
      return "time limit exceeded";
  }
  return "";
}

std::string ProgramFile(Mistake mistake) {
  return std::string(kMistakePrelude) + EntryOf(mistake).program;
}

}  // namespace casegen
