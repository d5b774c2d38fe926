#include "core/FolderPlaceholders.h"

#include "core/TextRules.h"

namespace purgex {

std::wstring ExpandFolderPlaceholders(std::wstring_view text, const TFolderLookup& lookup) {
    std::wstring result(text);
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders) {
        if (result.find(placeholder.Text) == std::wstring::npos) continue;
        std::wstring folder = lookup(placeholder.Csidl);
        if (placeholder.Csidl == kFolderTemp && !folder.empty()) folder.pop_back();
        if (folder.empty()) continue;
        result = ReplaceAll(result, placeholder.Text, folder);
    }
    return result;
}

bool UsesPerUserPlaceholder(std::wstring_view text) {
    for (const TFolderPlaceholder& placeholder : kFolderPlaceholders)
        if (placeholder.PerUser && text.find(placeholder.Text) != std::wstring_view::npos) return true;
    return false;
}

}  // namespace purgex
