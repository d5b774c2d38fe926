#include "common/RecipeIni.h"

#include "common/Encoding.h"
#include "core/PurgexError.h"

namespace purgex {

TRecipeIni::TRecipeIni(TUniqueFile file, std::wstring fileName) : File(std::move(file)), FileName(std::move(fileName)) {
    LARGE_INTEGER size = {};
    // The limit keeps offsets within the 32 bits that ReadBytes passes on. With a larger or
    // unknown size the index stays empty.
    if (GetFileSizeEx(File.Get(), &size) && size.QuadPart <= 0x7FFFFFFF)
        Index = TRecipeIndex(ReadBytes(0, static_cast<size_t>(size.QuadPart)), DecodeRecipeText);
}

TRecipeIni::TRecipeIni(std::string bytes, std::wstring name) : FileName(std::move(name)), Held(std::move(bytes)) {
    Index = TRecipeIndex(Held, DecodeRecipeText);
}

TRecipeIni TRecipeIni::InMemory(std::string bytes, std::wstring name) {
    return TRecipeIni(std::move(bytes), std::move(name));
}

std::string TRecipeIni::ReadBytes(size_t offset, size_t size) const {
    if (!File) {
        if (offset >= Held.size()) return {};
        return Held.substr(offset, size);
    }
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset + done);
        DWORD read = 0;
        if (!ReadFile(File.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, &at) ||
            read == 0)
            break;
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

void TRecipeIni::ReadSectionValues(std::wstring_view section, TEntryList& list) const {
    auto readRange = [this](TByteRange range) -> std::optional<std::string> {
        std::string bytes = ReadBytes(range.Offset, range.Size);
        // A range that comes back short counts as unreadable, so a section cut off in the middle
        // is not decoded.
        if (bytes.size() != range.Size) return std::nullopt;
        return bytes;
    };
    purgex::ReadSectionValues(Index, section, readRange, DecodeRecipeText, list);
}

TUniqueFile CreateHeldWorkingCopy(const std::wstring& path, std::string_view bytes) {
    // Whatever stands under that name goes first: a file, or a link (removing a
    // link leaves what it points to alone).
    if (!DeleteFileW(path.c_str())) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        // DeleteFileW does not remove a link to a folder; RemoveDirectoryW does. An ordinary
        // folder is left alone, and the creation below then fails on its name.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            RemoveDirectoryW(path.c_str());
    }
    // CREATE_NEW fails if something took the name since the removal, instead of opening it.
    TUniqueFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) {
        DWORD error = GetLastError();
        throw TPurgexError(L"Cannot create file \"" + path + L"\". " + SystemErrorText(error));
    }
    DWORD written = 0;
    if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        throw TPurgexError(L"Stream write error");
    return file;
}

std::string_view LoadRecipeResource(HMODULE module) {
    HRSRC resource =
        FindResourceExW(module, RT_RCDATA, kRecipeResourceName, MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
    if (!resource) resource = FindResourceW(module, kRecipeResourceName, RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) throw TPurgexError(std::wstring(L"Resource ") + kRecipeResourceName + L" not found");
    // The view points into the module's own image: nothing is to be freed, and it is valid while
    // the module stays loaded.
    return {static_cast<const char*>(data), SizeofResource(module, resource)};
}

TRecipeIni OpenRecipe(std::string_view recipe, const std::wstring& workingCopy) {
    return TRecipeIni(CreateHeldWorkingCopy(workingCopy, MakeWorkingCopy(recipe)), workingCopy);
}

TRecipeIni OpenRecipeInMemory(std::string_view recipe, std::wstring name) {
    return TRecipeIni::InMemory(MakeWorkingCopy(recipe), std::move(name));
}

}  // namespace purgex
