/*
 * RequestShowState records what the program asked for, and ReportShowState records each report and
 * clears the request once it is met.
 */
#include "framework/gtk/show_state.h"

int ShowStateOf(bool minimised, bool maximised)
{
    // A minimised window keeps its maximised flag for when it comes back.
    if (minimised) return SW_SHOWMINIMIZED;
    return maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
}

void RequestShowState(ShowStates& states, int state, bool mapped)
{
    // For example, asking a mapped window already reported maximised for SW_SHOWMAXIMIZED leaves
    // nothing awaited.
    states.requested = mapped && states.reported == state ? ShowStates::kNone : state;
}

bool ReportShowState(ShowStates& states, bool minimised, bool maximised)
{
    states.reported = ShowStateOf(minimised, maximised);
    if (!AwaitingShowState(states) || states.reported != states.requested) return false;
    states.requested = ShowStates::kNone;
    return true;
}
