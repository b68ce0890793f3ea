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
#define CASEGEN_AVX2_TARGET __attribute__((target("avx2,bmi2,fma")))
#endif

#endif  // CASEGEN_SIMD_H_
