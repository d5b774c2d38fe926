// What Purgex.exe carries: the recipe byte for byte, the manifest, the version
// record and the icon; and that it is a 32-bit GUI program.
#include <gtest/gtest.h>

#include <windows.h>

#include "PurgexDriver.h"

namespace purgex::test {
namespace {

// Checks the finished program file without running it. The fixture opens the file as resource
// data, and its tests fetch single resources by type, name and this language, then compare the
// bytes or parse them in place. The last test stands apart from the fixture: it reads the headers
// from the raw file, then maps the file as an image to follow its import table. The language value
// is 0x0412: sublanguage 1 shifted left by ten bits, plus primary language 0x12.
constexpr WORD kKorean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        // These flags map the file for resource lookups without running its code or loading the
        // DLLs it imports. If this fails, the assertion in SetUp keeps the test body from running
        // with a null module.
        Module.Reset(LoadLibraryExW(PurgexPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(Module) << GetLastError();
    }
    // The bytes of a resource in exactly that language; false if it is not there.
    bool Bytes(const wchar_t* type, const wchar_t* name, WORD language, std::string& bytes) {
        HRSRC found = FindResourceExW(Module.Get(), type, name, language);
        if (!found) return false;
        const void* data = LockResource(LoadResource(Module.Get(), found));
        // The size is passed explicitly because resources may hold zero bytes. The copy stays
        // valid after the module is released.
        bytes.assign(static_cast<const char*>(data), SizeofResource(Module.Get(), found));
        return true;
    }
    TUniqueModule Module;
};

TEST_F(Resources, RecipeIsBuiltInByteForByte) {
    std::string recipe, source;
    ASSERT_TRUE(Bytes(RT_RCDATA, L"ResData", kKorean, recipe));
    ASSERT_TRUE(ReadFileBytes(FromUnixPath(PURGEX_SOURCE_DIR "/app/recipe/SearchEyeSE.ini"), source));
    // The size is pinned apart from the comparison below: an edit to the recipe changes both sides
    // of that one, but fails here until this number is changed too.
    EXPECT_EQ(recipe.size(), 919u);
    EXPECT_EQ(recipe, source);
    EXPECT_TRUE(Bytes(RT_RCDATA, L"resdata", kKorean, recipe)) << "resource names ignore case";
}

TEST_F(Resources, ManifestAsksForAdministratorRights) {
    std::string manifest;
    // 24 is the number of RT_MANIFEST, and 1 is the ID under which Windows looks for a program's
    // own manifest.
    ASSERT_TRUE(Bytes(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), kKorean, manifest));
    const char* required[] = {
        R"(<?xml version="1.0" encoding="UTF-8")",
        R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)",
        R"(<assemblyIdentity version="1.0.0.0" processorArchitecture="X86" name="Purgex" type="win32"/>)",
        R"(<description>elevate execution level</description>)",
        R"(<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">)",
        R"(<requestedExecutionLevel level="requireAdministrator"/>)",
    };
    // The pieces are sought one by one, so line breaks and indentation between them are free, but
    // the text within a piece must match exactly.
    for (const char* text : required) EXPECT_NE(manifest.find(text), std::string::npos) << text;
    EXPECT_EQ(manifest.find("uiAccess"), std::string::npos);
}

TEST_F(Resources, VersionRecordIsKoreanAndOneZeroZeroZero) {
    std::string record;
    ASSERT_TRUE(Bytes(RT_VERSION, MAKEINTRESOURCEW(1), kKorean, record));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers returned here and below point into record, so it must stay alive and unchanged
    // while they are used.
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major and the low word the minor number: 0x00010000 is 1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    DWORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // The low word is the language and the high word the code page, so the value is 0x03B50412.
    // The string table's key below writes the same pair language first, with 949 as 03B5.
    EXPECT_EQ(*translation, MAKELONG(0x0412, 949));
    wchar_t* text = nullptr;
    ASSERT_TRUE(VerQueryValueW(record.data(), L"\\StringFileInfo\\041203B5\\ProductName",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"");
}

TEST_F(Resources, CarriesAnIcon) {
    EXPECT_TRUE(FindResourceExW(Module.Get(), RT_GROUP_ICON, MAKEINTRESOURCEW(1), kKorean));
}

TEST(Executable, IsA32BitGuiProgramImportingOnlySystemLibraries) {
    std::string image;
    ASSERT_TRUE(ReadFileBytes(PurgexPath(), image));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    ASSERT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    ASSERT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // A linker that writes the build time into the header fails this.
    EXPECT_EQ(nt->FileHeader.TimeDateStamp, 0u);

    // Import addresses are relative to a mapped image, not offsets in the file, so the bytes read
    // above won't do. This flag lays out the sections without loading the imported DLLs or calling
    // the entry point.
    TUniqueModule loaded(LoadLibraryExW(PurgexPath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
    ASSERT_TRUE(loaded);
    auto* base = reinterpret_cast<const BYTE*>(loaded.Get());
    const auto* mapped = reinterpret_cast<const IMAGE_NT_HEADERS32*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = mapped->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(imports.VirtualAddress, 0u);
    // The table has no count; a descriptor with a zero Name ends it.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        std::string name = reinterpret_cast<const char*>(base + entry->Name);
        // DLL names may be in any case. The cast to unsigned char matters because tolower is
        // undefined for negative values other than EOF.
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name.find("libgcc"), std::string::npos) << name;
        EXPECT_EQ(name.find("libstdc++"), std::string::npos) << name;
        EXPECT_EQ(name.find("libwinpthread"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace purgex::test
