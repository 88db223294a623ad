// The story's state taken whole and given back: the document's place, the variables, the
// scene, the background sound and what the story waits for.
#include "StoryRuntime.h"

TStoryState TStoryRuntime::TakeState() const
{
    TStoryState state;
    state.Place = FParser->Place();
    state.Variables = FVars->Items();
    state.ProductCompany = FGlobals->ProductCompany();
    state.Product = FGlobals->ProductName();
    FScene->SaveState(state);
    state.Sound = FSoundPlayer->State();
    state.RunState = FRunState;
    state.Pacing = FHost->Pacing();
    state.ScriptEnded = FScriptEnded;
    state.InTextBlock = FInTextBlock;
    if (FRunState == rsWaitDelay || FRunState == rsWaitSound) {
        state.WaitMs = FWaitMs;
        state.CutSound = FCutSound;
    }
    return state;
}

void TStoryRuntime::RestoreState(const TStoryState &state)
{
    if (FWaitDepth > 0) {
        // The wait ends first; the step gives the state back once it has left the wait.
        FPendingState = state;
        EndWait();
        return;
    }
    ApplyState(state);
}

void TStoryRuntime::ApplyState(const TStoryState &state)
{
    // The sound starts with the next step, so a state replaced at once opens no file; a
    // file that cannot be played then is reported like any failure of the step.
    FSoundPlayer->SetState(state.Sound);
    // The product's globals come with it; the same product (in any case) changes nothing.
    if (state.Product.isEmpty()) {
        if (FGlobals->HasProduct()) {
            FGlobals->CloseProduct();
        }
    } else {
        FGlobals->SetProduct(state.ProductCompany, state.Product);
    }
    FParser->SetPlace(state.Place);
    if (state.LocalsOnly) {
        FVars->SetLocals(state.Variables);
    } else if (FVars->Items() != state.Variables) {
        FVars->SetItems(state.Variables);
    }
    FScene->RestoreState(state, [this](TScreenButton *clicked) { ButtonClicked(clicked); });
    FInTextBlock = state.InTextBlock;
    FScriptEnded = state.ScriptEnded;
    FWaitMs = state.WaitMs;
    FCutSound = state.CutSound;
    FResumeWait = state.RunState == rsWaitDelay || state.RunState == rsWaitSound;
    SetRunState(state.RunState);
    Invalidate();
    FHost->SetPacing(state.Pacing);
}

void TStoryRuntime::ResumeWait()
{
    FResumeWait = false;
    const TRunState waitState = FRunState;
    if (waitState == rsWaitDelay) {
        WaitDelay();
    } else if (waitState == rsWaitSound) {
        WaitForSound();
    }
    if (!FClosing && !FPendingState && FRunState == waitState) {
        SetRunState(rsRunning);
    }
}
