// The built module as a file: the five exports by their undecorated names, and imports of system DLLs only.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "host/core/HostCore.h"

namespace {

struct MappedImage {
    HMODULE Module;
    explicit MappedImage(const std::string &path)
        : Module(LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES))
    {
    }
    ~MappedImage()
    {
        if (Module)
            FreeLibrary(Module);
    }
    const BYTE *Base() const { return reinterpret_cast<const BYTE *>(Module); }
    const IMAGE_DATA_DIRECTORY &Directory(int index) const
    {
        auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(Base());
        auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(Base() + dos->e_lfanew);
        return nt->OptionalHeader.DataDirectory[index];
    }
};

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(ModuleImage, ExportsExactlyTheFiveUndecoratedNames)
{
    MappedImage image(ProgramFolder() + "Tolvaris.dll");
    ASSERT_NE(image.Module, nullptr);
    const IMAGE_DATA_DIRECTORY &directory = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(directory.VirtualAddress, 0u);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(image.Base() + directory.VirtualAddress);
    auto names = reinterpret_cast<const DWORD *>(image.Base() + exports->AddressOfNames);
    std::set<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.insert(reinterpret_cast<const char *>(image.Base() + names[i]));
    EXPECT_EQ(found, (std::set<std::string>{"Activate", "Beckon", "MessagePump", "OnLoad", "Shutdown"}));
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
    for (auto descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(image.Base() + directory.VirtualAddress);
         descriptor->Name; ++descriptor)
        imported.insert(Upper(reinterpret_cast<const char *>(image.Base() + descriptor->Name)));
    for (const std::string &library : imported)
        EXPECT_TRUE(system.count(library)) << library << " is not a Windows system library";
    // The support library is found at run time in the host process, never through an import.
    EXPECT_FALSE(imported.count("PARLAXAMODULE.DLL"));
    EXPECT_TRUE(imported.count("USER32.DLL"));
}

} // namespace
