// The console program as the run's host: it reads the held recipe, keeps every
// trace, writes each one to the text report as it comes, and stops when the
// console asks it to. It shows no window: nobody may be there to answer one.
#pragma once

#include <string>
#include <vector>

#include "cli/ConsoleOutput.h"
#include "common/RecipeIni.h"
#include "core/RemovalRun.h"
#include "core/RunControl.h"

namespace purgex {

class TConsoleHost : public TRemovalHost {
public:
    // `report` null: the traces are only kept (the look after a removal).
    TConsoleHost(const TRecipeIni& recipe, const TRunControl& control, TRunMode mode, TTextReport* report)
        : Recipe(recipe), Control(control), Mode(mode), Report(report) {}

    void ClearStatus() override {}
    void AddStatus(std::wstring_view line) override;
    bool Stopping() const override { return Control.StopRequested(); }
    void ReadSection(std::wstring_view section, TEntryList& list) override;
    void ReportComServerFailure(const std::wstring& dllPath) override;
    void ReportTrace(const TTrace& trace) override;
    // The step's heading stands for the window's message lines.
    void AnnounceStep(TRemovalStep step, size_t part) override;
    void RunStep(TRemovalStep step, TStepContext& context) override;

    const std::vector<TTrace>& Traces() const { return Kept; }
    // Why the run did not come to its completion line; empty when it did.
    const std::wstring& Failure() const { return FailureText; }

private:
    const TRecipeIni& Recipe;
    const TRunControl& Control;
    TRunMode Mode;
    TTextReport* Report;
    std::vector<TTrace> Kept;
    std::wstring FailureText;
};

}  // namespace purgex
