// How the recipe reader scales with the size of a section: recipes of 1,000,
// 10,000 and 100,000 entries, read and walked as a removal step takes them.
//
// On Windows (under Wine) each recipe is read twice: by Purgex's reader over the
// held working copy (TRecipeIni, decoding the code page once), and the way the
// system's profile reader does it, one GetPrivateProfileStringW call with no key
// for the names into a 16,384-character buffer, then one call per name for its
// value. Natively only Purgex's reader runs, on the recipe in memory.
//
// The names list of one section read is capped at 16,384 bytes, so from a big
// section both readers hand over only the first names that fit (about 1,500
// here). The report therefore gives the entries in the file and the entries
// handed over, and the time per entry of the file. A second layout puts the same
// entries in sections of 1,000 and reads every section, so that every entry is
// handed over.
//
// Output: one tab-separated line per measurement:
//   layout  reader  file_entries  handed_over  seconds  agree
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "RecipeReader.h"
#include "RemovalRun.h"

#ifdef _WIN32
#include <windows.h>

#include "Encoding.h"
#include "RecipeIni.h"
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

// A step's walk over one section: every entry handed over, up to the first
// empty value.
template <typename TReadSection>
size_t WalkAll(size_t sections, TReadSection&& readSection, TSectionRead* keep) {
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

// The fastest of a few runs: the least disturbed by the rest of the machine.
template <typename TRun>
double BestSeconds(size_t repeats, TRun&& run) {
    double best = 1e30;
    for (size_t i = 0; i < repeats; ++i) {
        auto start = TClock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(TClock::now() - start).count());
    }
    return best;
}

// Runs beyond the first, which also collects what the reader handed over. The
// profile reader's first pass also loads the file into its cache, so it gets at
// least one more; but fewer in all, since at 100,000 entries in sections of
// 1,000 one of its passes takes half a minute under Wine.
size_t Repeats(size_t entries) { return entries <= 1000 ? 19 : entries <= 10000 ? 4 : 2; }
#ifdef _WIN32
size_t ProfileRepeats(size_t entries) { return entries <= 1000 ? 4 : entries <= 10000 ? 2 : 1; }
#endif

// A first timed pass that keeps what it was handed, then the fastest of a few more.
template <typename TReadSection>
double TimeWalks(size_t sections, TReadSection&& readSection, size_t repeats, TSectionRead& kept, size_t& handed) {
    auto start = TClock::now();
    handed = WalkAll(sections, readSection, &kept);
    double first = std::chrono::duration<double>(TClock::now() - start).count();
    return std::min(first, BestSeconds(repeats, [&] { WalkAll(sections, readSection, nullptr); }));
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
            TSectionRead ours;
            size_t handed = 0;
#ifdef _WIN32
            wchar_t temp[MAX_PATH + 1] = {};
            GetTempPathW(MAX_PATH + 1, temp);
            const std::wstring heldPath = std::wstring(temp) + L"bench-held.dat";
            const std::wstring plainPath = std::wstring(temp) + L"bench-plain.ini";
            TRecipeIni held(CreateHeldWorkingCopy(heldPath, recipe), heldPath);
            auto readOurs = [&](size_t s, TEntryList& list) { held.ReadSectionValues(sectionNames[s], list); };
#else
            auto readOurs = [&](size_t s, TEntryList& list) {
                ReadSectionValues(recipe, sectionNames[s], DecodeNative, list);
            };
#endif
            double seconds = TimeWalks(sections, readOurs, Repeats(entries), ours, handed);
#ifdef _WIN32
            Report(layout, "purgex", entries, handed, seconds, "-");

            {
                TUniqueFile plain(CreateFileW(plainPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
                DWORD written = 0;
                WriteFile(plain.Get(), recipe.data(), static_cast<DWORD>(recipe.size()), &written, nullptr);
            }
            auto readProfile = [&](size_t s, TEntryList& list) { ProfileReadSection(plainPath, sectionNames[s], list); };
            TSectionRead theirs;
            size_t profileHanded = 0;
            double profileSeconds = TimeWalks(sections, readProfile, ProfileRepeats(entries), theirs, profileHanded);
            // Both readers must hand over the same entries, or the race is not fair.
            bool agree = profileHanded == handed && theirs.Names == ours.Names && theirs.Values == ours.Values;
            Report(layout, "profile", entries, profileHanded, profileSeconds, agree ? "yes" : "no");
            DeleteFileW(plainPath.c_str());
#else
            Report(layout, "purgex-native", entries, handed, seconds, "-");
#endif
        }
    }
    return 0;
}
