// The Linux backend's wait for the show state the program asked for.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <vector>

#include "framework/gtk/show_state.h"

namespace {

// One report from the window manager gives its minimised and maximised flags, and whether the wait
// should still be running once that report is handled.
struct Report {
    bool minimised;
    bool maximised;
    bool awaitingAfter;  // still waiting once this report is in
};

// The reported field is the show state last reported before the request, mapped says whether the
// window is already on screen, and awaitingAtRequest says whether the request alone starts a wait.
struct Sequence {
    const char* name;
    int reported;  // before the request
    bool mapped;
    int request;
    bool awaitingAtRequest;
    std::vector<Report> reports;
};

TEST(GtkShowState, OnlyTheRequestedStateEndsTheWait)
{
    // A wait starts unless the window is mapped and already in the requested state. Reports that
    // only repeat an older state, such as those focus changes bring, keep it going. The first
    // report whose state matches the request ends it, and after that later reports no longer
    // change the waiting flag.
    const Sequence sequences[] = {
        {"minimised to maximised: shown again first, then maximised", SW_SHOWMINIMIZED, true, SW_SHOWMAXIMIZED, true,
         {{false, false, true}, {false, true, false}}},
        {"minimised to maximised: maximised while still minimised", SW_SHOWMINIMIZED, true, SW_SHOWMAXIMIZED, true,
         {{true, true, true}, {false, true, false}}},
        {"already maximised and mapped: nothing to wait for", SW_SHOWMAXIMIZED, true, SW_SHOWMAXIMIZED, false, {}},
        {"not mapped yet: the first report ends it", SW_SHOWNORMAL, false, SW_SHOWNORMAL, true,
         {{false, false, false}}},
        {"focus changes repeat the old state", SW_SHOWNORMAL, true, SW_SHOWMAXIMIZED, true,
         {{false, false, true}, {false, false, true}, {false, true, false}}},
        {"a window manager that refuses keeps it waiting", SW_SHOWNORMAL, true, SW_SHOWMAXIMIZED, true,
         {{false, false, true}, {false, false, true}}},
        {"maximised window minimised", SW_SHOWMAXIMIZED, true, SW_SHOWMINIMIZED, true,
         {{true, true, false}}},
        {"maximised to normal", SW_SHOWMAXIMIZED, true, SW_SHOWNORMAL, true, {{false, false, false}}},
        {"minimised to normal: the first report is the answer", SW_SHOWMINIMIZED, true, SW_SHOWNORMAL, true,
         {{false, false, false}}},
        {"reports after the answer change nothing", SW_SHOWNORMAL, true, SW_SHOWMAXIMIZED, true,
         {{false, true, false}, {false, true, false}, {false, false, false}}},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        // Each sequence starts from a fresh ShowStates with only the earlier reported state set,
        // so nothing carries over from one sequence to the next.
        ShowStates states;
        states.reported = s.reported;
        RequestShowState(states, s.request, s.mapped);
        EXPECT_EQ(AwaitingShowState(states), s.awaitingAtRequest);
        EXPECT_EQ(PlacementShowState(states), s.request);
        bool wasAwaiting = AwaitingShowState(states);
        for (std::size_t i = 0; i < s.reports.size(); ++i) {
            const Report& r = s.reports[i];
            // ReportShowState returns true only for the report that ends a wait, so its result is
            // checked against the waiting flag before and after the report.
            const bool ended = ReportShowState(states, r.minimised, r.maximised);
            EXPECT_EQ(AwaitingShowState(states), r.awaitingAfter) << "after report " << i;
            EXPECT_EQ(ended, wasAwaiting && !r.awaitingAfter) << "after report " << i;
            // While waiting the program reads the state it asked for, as on
            // Windows; afterwards what the window manager reports.
            EXPECT_EQ(PlacementShowState(states),
                      r.awaitingAfter ? s.request : ShowStateOf(r.minimised, r.maximised))
                << "after report " << i;
            wasAwaiting = AwaitingShowState(states);
        }
    }
}

TEST(GtkShowState, ReportedFlagsBecomeShowStates)
{
    EXPECT_EQ(ShowStateOf(false, false), SW_SHOWNORMAL);
    EXPECT_EQ(ShowStateOf(false, true), SW_SHOWMAXIMIZED);
    EXPECT_EQ(ShowStateOf(true, false), SW_SHOWMINIMIZED);
    EXPECT_EQ(ShowStateOf(true, true), SW_SHOWMINIMIZED);  // maximised again once restored
}

// A second request made before the first is answered replaces it. A report that matches only the
// first request leaves the wait running, and the report that matches the second ends it.
TEST(GtkShowState, ANewRequestReplacesAnUnansweredOne)
{
    ShowStates states;
    RequestShowState(states, SW_SHOWMINIMIZED, true);
    RequestShowState(states, SW_SHOWMAXIMIZED, true);
    EXPECT_FALSE(ReportShowState(states, true, false));  // the old request's answer
    EXPECT_TRUE(AwaitingShowState(states));
    EXPECT_TRUE(ReportShowState(states, false, true));
}

}  // namespace

#endif
