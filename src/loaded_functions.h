#ifndef CASEGEN_LOADED_FUNCTIONS_H_
#define CASEGEN_LOADED_FUNCTIONS_H_

// The functions of a library that only some runs use, loaded by the first
// run that needs them (platform::OpenLibrary), so that the others do not
// pay for loading it.

#include <initializer_list>
#include <string>

namespace casegen {

// One function to load: its name, and the function pointer that takes its
// address (any function pointer type).
struct FunctionSlot {
  const char* name;
  void* pointer;  // the address of the function pointer
};

// Loads the library `soname` and fills each slot from it. False where it
// cannot, with *failure "cannot load the WHAT library (the system's
// reason)" or "the WHAT library SONAME lacks NAME".
bool LoadFunctions(const char* soname, const char* what,
                   std::initializer_list<FunctionSlot> slots,
                   std::string* failure);

}  // namespace casegen

#endif  // CASEGEN_LOADED_FUNCTIONS_H_
