#include "loaded_functions.h"

#include <cstring>

#include "platform.h"

namespace casegen {

bool LoadFunctions(const char* soname, const char* what,
                   std::initializer_list<FunctionSlot> slots,
                   std::string* failure) {
  std::string reason;
  void* library = platform::OpenLibrary(soname, &reason);
  if (library == nullptr) {
    *failure =
        std::string("cannot load the ") + what + " library (" + reason + ")";
    return false;
  }
  for (const FunctionSlot& slot : slots) {
    void* address = platform::LibraryFunction(library, slot.name);
    if (address == nullptr) {
      *failure = std::string("the ") + what + " library " + soname + " lacks " +
                 slot.name;
      return false;
    }
    // A function pointer holds what the system's lookup gives, as POSIX
    // and Windows promise; copied as bytes, since C++ has no cast from an
    // object pointer to a function pointer.
    static_assert(sizeof(void (*)()) == sizeof(void*));
    std::memcpy(slot.pointer, &address, sizeof address);
  }
  return true;
}

}  // namespace casegen
