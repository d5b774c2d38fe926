// A front end for running the portable steps against the real machine in a
// test: sections come from entry lists the test gives, and the log lines, the
// traces and the libraries that could not be unregistered are recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/RemovalRun.h"
#include "core/RunControl.h"

namespace purgex::test {

class TTestHost : public TRemovalHost {
public:
    std::map<std::wstring, TEntryList> Sections;
    std::vector<std::wstring> Log;
    std::vector<TTrace> Traces;
    std::vector<std::wstring> ComServerFailures;
    TRunControl Control;

    // Adds the entries of `section`, in order.
    void Add(const std::wstring& section, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
        for (auto [name, value] : entries) Sections[section].Add(name, value);
    }

    void ClearStatus() override { Log.clear(); }
    void AddStatus(std::wstring_view line) override { Log.emplace_back(line); }
    bool Stopping() const override { return Control.StopRequested(); }
    void ReadSection(std::wstring_view section, TEntryList& list) override {
        auto found = Sections.find(std::wstring(section));
        list = found == Sections.end() ? TEntryList() : found->second;
    }
    void ReportComServerFailure(const std::wstring& dllPath) override { ComServerFailures.push_back(dllPath); }
    void ReportTrace(const TTrace& trace) override { Traces.push_back(trace); }
};

}  // namespace purgex::test
