// The write floor: writes a given number of bytes from memory into .1.in in
// 64 KiB blocks, the least any generator of that file can cost.
//
//     write_floor BYTES

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  long long remaining = std::atoll(argv[1]);
  static char block[64 * 1024];
  std::memset(block, '7', sizeof block);
  const int fd = open(".1.in", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 1;
  while (remaining > 0) {
    const long long chunk = remaining < static_cast<long long>(sizeof block)
                                ? remaining
                                : sizeof block;
    if (write(fd, block, static_cast<std::size_t>(chunk)) != chunk) return 1;
    remaining -= chunk;
  }
  return close(fd) == 0 ? 0 : 1;
}
