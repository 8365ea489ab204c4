// The built module as a file: the five exports by their undecorated names, imports of system DLLs only, and no
// symbol table in what a user installs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/core/HostCore.h"

namespace {

// Checks the built DLL through two views. MappedImage has the loader lay the file out at its
// virtual addresses, so the export and import tables can be followed by adding the base to each
// relative address. ModuleFile reads the raw bytes instead, for the header's symbol count and the
// section table. Each test builds its own objects from the program's folder and asserts that they
// hold something before it walks a table.
struct MappedImage {
    HMODULE Module;
    // DONT_RESOLVE_DLL_REFERENCES maps the module without calling DllMain or loading its imports,
    // so nothing in it runs. Module is null on failure, and callers must check that before using
    // Base or Directory.
    explicit MappedImage(const std::string &path)
        : Module(LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES))
    {
    }
    ~MappedImage()
    {
        // Pointers taken from Base or Directory end with this object.
        if (Module)
            FreeLibrary(Module);
    }
    const BYTE *Base() const { return reinterpret_cast<const BYTE *>(Module); }
    const IMAGE_DATA_DIRECTORY &Directory(int index) const
    {
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(Base());
        // The 32-bit header type must match the module: in a 64-bit image the data directories
        // start at another offset.
        auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(Base() + dos->e_lfanew);
        return nt->OptionalHeader.DataDirectory[index];
    }
};

std::string Upper(std::string text)
{
    // Import names may come in any case: "kernel32.dll" becomes "KERNEL32.DLL". The unsigned char
    // parameter keeps bytes of 128 and above from reaching toupper as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(ModuleImage, ExportsExactlyTheFiveUndecoratedNames)
{
    MappedImage image(ProgramFolder() + "Tolvaris.dll");
    ASSERT_NE(image.Module, nullptr);
    const IMAGE_DATA_DIRECTORY &directory = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    // Zero means the module has no export table; the base itself would then be read as one.
    ASSERT_NE(directory.VirtualAddress, 0u);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(image.Base() + directory.VirtualAddress);
    auto names = reinterpret_cast<const DWORD *>(image.Base() + exports->AddressOfNames);
    std::set<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.insert(reinterpret_cast<const char *>(image.Base() + names[i]));
    EXPECT_EQ(found, (std::set<std::string>{"Activate", "Beckon", "MessagePump", "OnLoad", "Shutdown"}));
    // This counts address table entries, so it also catches an export by ordinal alone, which has
    // no name for the loop above to find.
    EXPECT_EQ(exports->NumberOfFunctions, 5u);
}

TEST(ModuleImage, ImportsOnlyWindowsSystemLibraries)
{
    const std::set<std::string> system = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL",
                                          "COMDLG32.DLL", "SHELL32.DLL", "OLE32.DLL", "WS2_32.DLL",
                                          "MSVCRT.DLL", "ADVAPI32.DLL"};
    MappedImage image(ProgramFolder() + "Tolvaris.dll");
    ASSERT_NE(image.Module, nullptr);
    const IMAGE_DATA_DIRECTORY &directory = image.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(directory.VirtualAddress, 0u);
    std::set<std::string> imported;
    // The import table carries no count; a descriptor whose Name is zero ends it.
    for (auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(image.Base() + directory.VirtualAddress);
         descriptor->Name; ++descriptor)
        imported.insert(Upper(reinterpret_cast<const char *>(image.Base() + descriptor->Name)));
    for (const std::string &library : imported)
        EXPECT_TRUE(system.count(library)) << library << " is not a Windows system library";
    // The support library is found at run time in the host process, never through an import.
    EXPECT_FALSE(imported.count("PARLAXAMODULE.DLL"));
    // An empty set would pass both checks above, so one import that must be there shows that the
    // walk found entries.
    EXPECT_TRUE(imported.count("USER32.DLL"));
}

// The headers and section table of a module file as they lie on disk.
struct ModuleFile {
    IMAGE_FILE_HEADER Header = {};
    std::vector<IMAGE_SECTION_HEADER> Sections;

    explicit ModuleFile(const std::string &path)
    {
        std::ifstream file(path, std::ios::binary);
        std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A missing file gives an empty string and returns here too, leaving Header zeroed and
        // Sections empty.
        if (image.size() < sizeof(IMAGE_DOS_HEADER))
            return;
        auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(
            image.data() + reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data())->e_lfanew);
        Header = nt->FileHeader;
        const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
        // Discardable sections, such as debug data, may differ between the two files and are
        // skipped, so Sections can be shorter than NumberOfSections.
        for (WORD i = 0; i < Header.NumberOfSections; ++i, ++section)
            if (!(section->Characteristics & IMAGE_SCN_MEM_DISCARDABLE))
                Sections.push_back(*section);
    }
};

TEST(ModuleImage, TheInstalledModuleCarriesNoSymbolsAndTheCopyBesideItHasThemForTheSameSections)
{
    ModuleFile installed(ProgramFolder() + "Tolvaris.dll");
    ModuleFile unstripped(ProgramFolder() + "Tolvaris.unstripped.dll");
    // An unread file has a zeroed header, whose symbol count of 0 would pass the next check.
    ASSERT_GT(installed.Header.NumberOfSections, 0);
    // The strip leaves an empty string table behind, so the pointer may still be set.
    EXPECT_EQ(installed.Header.NumberOfSymbols, 0u);
    EXPECT_GT(unstripped.Header.NumberOfSymbols, 1000u);

    // Tests find the module's functions by the copy's symbols: every loaded section lies where it does there.
    ASSERT_EQ(installed.Sections.size(), unstripped.Sections.size());
    for (size_t i = 0; i < installed.Sections.size(); ++i) {
        // A section name fills up to eight bytes and has no terminator at full length, hence the
        // explicit size. Shorter names keep their zero padding on both sides.
        std::string name(reinterpret_cast<const char *>(installed.Sections[i].Name), 8);
        EXPECT_EQ(name, std::string(reinterpret_cast<const char *>(unstripped.Sections[i].Name), 8));
        EXPECT_EQ(installed.Sections[i].VirtualAddress, unstripped.Sections[i].VirtualAddress) << name;
        EXPECT_EQ(installed.Sections[i].Misc.VirtualSize, unstripped.Sections[i].Misc.VirtualSize) << name;
    }
}

} // namespace
