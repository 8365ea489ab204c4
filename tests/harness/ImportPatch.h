// Rewrites entries of a loaded module's import address table, so that the module's calls reach the tests' fakes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// One import of a module: the library as the import table names it and the function's name.
struct ImportName {
    std::string Library;
    std::string Function;
};

// Every function the module imports by name.
std::vector<ImportName> ListImports(HMODULE module);

// Points every import of function from library (names compared without case for the library) at replacement.
// Returns how many entries were rewritten, 0 when the module does not import it.
int PatchImport(HMODULE module, const char *library, const char *function, const void *replacement);

} // namespace harness
