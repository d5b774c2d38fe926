// How the recipe reader scales with the size of a recipe: recipes of 1,000,
// 10,000 and 100,000 entries, read and walked as a removal step takes them.
//
// On Windows (under Wine) each recipe is read three ways: by Purgex's reader
// (TRecipeIni: the file opened, its sections indexed once, then each section's
// own bytes read from the file and decoded), all of which each timed pass does
// again; as Purgex's reader did before the index, reading the whole file and
// scanning it from its start for every section; and the way the system's
// profile reader does it, one GetPrivateProfileStringW call with no key for the
// names into a 16,384-character buffer, then one call per name for its value.
// Natively the first two run on the recipe in memory.
//
// The names list of one section read is capped at 16,384 bytes, so from a big
// section every reader hands over only the first names that fit (about 1,500
// here). The report therefore gives the entries in the file and the entries
// handed over, and the time per entry of the file. A second layout puts the same
// entries in sections of 1,000 and reads every section, so that every entry is
// handed over.
//
// Output: one tab-separated line per measurement:
//   layout  reader  file_entries  handed_over  seconds  agree
// where agree says the reader handed over what Purgex's reader did; on Windows
// first
//   affinity  MASK   the processors this process may run on
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/RecipeReader.h"
#include "core/RemovalRun.h"

#ifdef _WIN32
#include <windows.h>

#include "common/Encoding.h"
#include "common/RecipeIni.h"
#else
#include <iconv.h>
#endif

namespace {

using namespace purgex;
using TClock = std::chrono::steady_clock;

constexpr size_t kSectionSizes[] = {1000, 10000, 100000};
constexpr size_t kEntriesPerSplitSection = 1000;

std::string SectionName(size_t index) { return "FILE" + std::to_string(index); }

// A recipe like the built-in one, with `entries` file entries in sections of
// `perSection` (one section when perSection >= entries).
std::string MakeRecipe(size_t entries, size_t perSection) {
    std::string recipe = "[APPTYPE]\r\ncategory=bench\r\ntitle=scale\r\n";
    char line[96];
    for (size_t i = 0; i < entries; ++i) {
        if (i % perSection == 0) recipe += "[" + SectionName(i / perSection) + "]\r\n";
        std::snprintf(line, sizeof line, "item%06zu=%%PROGRAM_FILES%%\\SearchEye SE\\file%06zu.dat\r\n", i + 1, i + 1);
        recipe += line;
    }
    return recipe;
}

struct TSectionRead {
    std::vector<std::wstring> Names;
    std::vector<std::wstring> Values;
};

using TReadSection = std::function<void(size_t section, TEntryList& list)>;

// A step's walk over every section: every entry handed over, up to the first
// empty value of its section.
size_t WalkAll(size_t sections, const TReadSection& readSection, TSectionRead* keep) {
    size_t handed = 0;
    for (size_t s = 0; s < sections; ++s) {
        TEntryList list;
        readSection(s, list);
        WalkEntries(list, [&](const std::wstring& name, const std::wstring& value) {
            ++handed;
            if (keep) keep->Names.push_back(name), keep->Values.push_back(value);
            return true;
        });
    }
    return handed;
}

// What one timed pass reads with: `open` makes it ready (for Purgex's reader,
// opening the file and indexing it), inside the pass.
using TOpenReader = std::function<TReadSection()>;

double PassSeconds(size_t sections, const TOpenReader& open, TSectionRead* keep, size_t* handed) {
    auto start = TClock::now();
    const size_t count = WalkAll(sections, open(), keep);
    if (handed) *handed = count;
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Passes beyond the first, which also collects what the reader handed over. A
// slow reader gets fewer: at 100,000 entries in sections of 1,000 one pass of
// the profile reader takes half a minute under Wine. The profile reader's first
// pass also loads the file into its cache, so it gets at least one more.
// Purgex's reader gets many at every size (a pass at 100,000 entries takes a
// fifth of a second): its figure at 100,000 against that at 1,000 is the one the
// report judges, and under Wine a few passes can all land in a slow spell.
size_t Repeats(const char* reader, size_t entries) {
    if (std::string(reader) == "profile") return entries <= 1000 ? 4 : entries <= 10000 ? 2 : 1;
    if (std::string(reader).starts_with("whole-text")) return entries <= 1000 ? 9 : entries <= 10000 ? 3 : 1;
    return entries <= 1000 ? 29 : 19;
}

// A first timed pass that keeps what it was handed, then the fastest of a few
// more: the least disturbed by the rest of the machine.
double TimeWalks(const char* reader, size_t entries, size_t sections, const TOpenReader& open, TSectionRead& kept,
                 size_t& handed) {
    double best = PassSeconds(sections, open, &kept, &handed);
    for (size_t i = Repeats(reader, entries); i > 0; --i) best = std::min(best, PassSeconds(sections, open, nullptr, nullptr));
    return best;
}

#ifndef _WIN32
// As DecodeRecipeText does on Windows: ASCII as it stands, the rest through the
// code page.
std::optional<std::wstring> DecodeNative(std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::wstring(bytes.begin(), bytes.end());
    iconv_t converter = iconv_open("WCHAR_T", "CP949");
    std::wstring text(bytes.size(), L'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(text.data());
    size_t outLeft = text.size() * sizeof(wchar_t);
    size_t status = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (status == static_cast<size_t>(-1)) return std::nullopt;
    text.resize(text.size() - outLeft / sizeof(wchar_t));
    return text;
}
#endif

#ifdef _WIN32
// The whole file, as Purgex's reader took it for every section before it had
// the index.
std::string ReadWholeFile(HANDLE file) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF) return {};
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(done);
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, &at) || read == 0)
            break;
        done += read;
    }
    bytes.resize(done);
    return bytes;
}

// The system's profile reader as the class library's section read uses it.
void ProfileReadSection(const std::wstring& path, const std::wstring& section, TEntryList& list) {
    list.Clear();
    std::vector<wchar_t> names(16384);
    DWORD length = GetPrivateProfileStringW(section.c_str(), nullptr, L"", names.data(),
                                            static_cast<DWORD>(names.size()), path.c_str());
    std::vector<wchar_t> value(2048);
    for (const wchar_t* name = names.data(); name < names.data() + length && *name; name += lstrlenW(name) + 1) {
        GetPrivateProfileStringW(section.c_str(), name, L"", value.data(), static_cast<DWORD>(value.size()),
                                 path.c_str());
        list.Add(name, value.data());
    }
}
#endif

void Report(const char* layout, const char* reader, size_t entries, size_t handed, double seconds, const char* agree) {
    std::printf("%s\t%s\t%zu\t%zu\t%.6f\t%s\n", layout, reader, entries, handed, seconds, agree);
    std::fflush(stdout);
}

}  // namespace

int main() {
#ifdef _WIN32
    DWORD_PTR mask = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &mask, &system);
    std::printf("affinity\t0x%llx\n", static_cast<unsigned long long>(mask));
#endif
    for (const char* layout : {"one-section", "sections-of-1000"}) {
        const bool split = layout[0] == 's';
        for (size_t entries : kSectionSizes) {
            const size_t perSection = split ? kEntriesPerSplitSection : entries;
            const size_t sections = (entries + perSection - 1) / perSection;
            const std::string recipe = MakeRecipe(entries, perSection);
            std::vector<std::wstring> sectionNames;
            for (size_t s = 0; s < sections; ++s) {
                const std::string name = SectionName(s);
                sectionNames.emplace_back(name.begin(), name.end());
            }
            struct TReader {
                const char* Name;
                TOpenReader Open;
            };
#ifdef _WIN32
            wchar_t temp[MAX_PATH + 1] = {};
            GetTempPathW(MAX_PATH + 1, temp);
            const std::wstring path = std::wstring(temp) + L"bench-recipe.ini";
            {
                TUniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
                DWORD written = 0;
                WriteFile(file.Get(), recipe.data(), static_cast<DWORD>(recipe.size()), &written, nullptr);
            }
            auto openFile = [&] {
                return TUniqueFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
            };
            const TReader readers[] = {
                {"purgex",
                 [&]() -> TReadSection {
                     auto held = std::make_shared<TRecipeIni>(openFile(), path);
                     return [held, &sectionNames](size_t s, TEntryList& list) {
                         held->ReadSectionValues(sectionNames[s], list);
                     };
                 }},
                {"whole-text",
                 [&]() -> TReadSection {
                     auto file = std::make_shared<TUniqueFile>(openFile());
                     return [file, &sectionNames](size_t s, TEntryList& list) {
                         ReadSectionValues(ReadWholeFile(file->Get()), sectionNames[s], DecodeRecipeText, list);
                     };
                 }},
                {"profile",
                 [&]() -> TReadSection {
                     return [&](size_t s, TEntryList& list) { ProfileReadSection(path, sectionNames[s], list); };
                 }},
            };
#else
            const TReader readers[] = {
                {"purgex-native",
                 [&]() -> TReadSection {
                     auto index = std::make_shared<TRecipeIndex>(recipe, DecodeNative);
                     return [index, &recipe, &sectionNames](size_t s, TEntryList& list) {
                         ReadSectionValues(
                             *index, sectionNames[s],
                             [&](TByteRange range) { return std::string(recipe.substr(range.Offset, range.Size)); },
                             DecodeNative, list);
                     };
                 }},
                {"whole-text-native",
                 [&]() -> TReadSection {
                     return [&](size_t s, TEntryList& list) {
                         ReadSectionValues(recipe, sectionNames[s], DecodeNative, list);
                     };
                 }},
            };
#endif
            TSectionRead ours;
            size_t ourHanded = 0;
            for (const TReader& reader : readers) {
                TSectionRead kept;
                size_t handed = 0;
                const double seconds = TimeWalks(reader.Name, entries, sections, reader.Open, kept, handed);
                // Every reader must hand over the same entries, or the race is not fair.
                const bool first = &reader == &readers[0];
                if (first) ours = kept, ourHanded = handed;
                const bool agree = handed == ourHanded && kept.Names == ours.Names && kept.Values == ours.Values;
                Report(layout, reader.Name, entries, handed, seconds, first ? "-" : agree ? "yes" : "no");
            }
#ifdef _WIN32
            DeleteFileW(path.c_str());
#endif
        }
    }
    return 0;
}
