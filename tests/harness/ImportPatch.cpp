// Walks a loaded module's import descriptors by hand and rewrites the address slots of chosen functions.
#include "harness/ImportPatch.h"

#include <string.h>

namespace harness {

namespace {

const IMAGE_NT_HEADERS *NtHeaders(HMODULE module)
{
    auto base = reinterpret_cast<const BYTE *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

const IMAGE_IMPORT_DESCRIPTOR *FirstDescriptor(HMODULE module)
{
    const IMAGE_NT_HEADERS *nt = NtHeaders(module);
    if (!nt)
        return nullptr;
    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress)
        return nullptr;
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(module) +
                                                            directory.VirtualAddress);
}

// Calls visit(library, function name, address slot) for every import by name.
template <typename Visit> void ForEachImport(HMODULE module, Visit visit)
{
    auto base = reinterpret_cast<BYTE *>(module);
    for (const IMAGE_IMPORT_DESCRIPTOR *descriptor = FirstDescriptor(module); descriptor && descriptor->Name;
         ++descriptor) {
        const char *library = reinterpret_cast<const char *>(base + descriptor->Name);
        // Only the name table still names the imports of a loaded module: the loader has replaced the names in
        // the address table with addresses, which must not be read as names. A descriptor without a name table
        // is skipped.
        if (!descriptor->OriginalFirstThunk)
            continue;
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + descriptor->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            visit(library, reinterpret_cast<const char *>(byName->Name), slots);
        }
    }
}

} // namespace

std::vector<ImportName> ListImports(HMODULE module)
{
    std::vector<ImportName> imports;
    ForEachImport(module, [&](const char *library, const char *function, IMAGE_THUNK_DATA *) {
        imports.push_back({library, function});
    });
    return imports;
}

int PatchImport(HMODULE module, const char *library, const char *function, const void *replacement)
{
    int patched = 0;
    ForEachImport(module, [&](const char *importLibrary, const char *importFunction, IMAGE_THUNK_DATA *slot) {
        if (_stricmp(importLibrary, library) != 0 || strcmp(importFunction, function) != 0)
            return;
        DWORD previous = 0;
        if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &previous))
            return;
        slot->u1.Function = reinterpret_cast<DWORD_PTR>(replacement);
        VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, previous, &previous);
        ++patched;
    });
    return patched;
}

} // namespace harness
