// Which show state a frame is in and which one the program is waiting for.
// The window manager answers a maximise or minimise some time after it was
// asked, and leaving minimised for maximised comes as two reports (GDK's own
// "shown again", state normal; then the manager's "maximised"): only the
// state asked for ends the wait. Plain values, so the bookkeeping is checked
// without a display.
#pragma once

#include "framework/window_messages.h"

struct ShowStates {
    static constexpr int kNone = -1;
    int reported = SW_SHOWNORMAL;  // what the window manager last reported
    int requested = kNone;         // what the program asked for, until it is reported
};

// SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or SW_SHOWNORMAL for a reported state.
int ShowStateOf(bool minimised, bool maximised);

// The program asks for a state. A mapped window already in it gets no answer
// from the window manager, so nothing is waited for.
void RequestShowState(ShowStates& states, int state, bool mapped);

// A window-state report (focus and mapping changes report the same flags
// again); true when it ends the request.
bool ReportShowState(ShowStates& states, bool minimised, bool maximised);

// Still waiting for the requested state to be reported.
inline bool AwaitingShowState(const ShowStates& states)
{
    return states.requested != ShowStates::kNone;
}

// The placement the program reads: the state asked for until it is there, as
// Windows, which carries out a show command at once, would answer.
inline int PlacementShowState(const ShowStates& states)
{
    return AwaitingShowState(states) ? states.requested : states.reported;
}
