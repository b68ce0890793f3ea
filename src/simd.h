#ifndef CASEGEN_SIMD_H_
#define CASEGEN_SIMD_H_

// What the vector kernels' files share: the instruction sets each level is
// compiled for, and the headers that name them. Internal to the library.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CASEGEN_X86_KERNELS 1  // the x86-64 kernels are built

// The instruction sets of the levels (cpu.h): a function compiled for one
// runs only where BestCpuLevel() reaches that level.
#define CASEGEN_AVX512_TARGET \
  __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx512vbmi2")))
#define CASEGEN_AVX2_TARGET __attribute__((target("avx2,bmi2,fma,lzcnt")))

// GCC 12's AVX-512 headers fill a "don't care" operand from a variable
// initialized from itself, which its own warnings then report at every use
// of a plain intrinsic: the AVX-512 files turn those two warnings off
// around their code.
#if !defined(__clang__)
#define CASEGEN_BEGIN_AVX512_CODE                           \
  _Pragma("GCC diagnostic push")                            \
      _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
          _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define CASEGEN_END_AVX512_CODE _Pragma("GCC diagnostic pop")
#else
#define CASEGEN_BEGIN_AVX512_CODE
#define CASEGEN_END_AVX512_CODE
#endif
#endif

#endif  // CASEGEN_SIMD_H_
