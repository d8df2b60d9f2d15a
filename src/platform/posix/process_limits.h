// Limits the user's shell or session may have left low, taken in hand before
// anything is written, so that hitting one fails an operation with its
// message instead of killing the process with the work folder left behind.
#pragma once

// Raises the soft limit on open descriptors to the hard one (the web view
// needs dozens), and makes a write past the file-size limit fail as a write
// rather than end the process with SIGXFSZ. Called once, first thing.
// Returns the descriptor limit now in force.
long AdaptToProcessLimits();

// Fewer open descriptors than this and the web view aborts the process
// (measured: some twenty for the first page), with the work folder written;
// the program then refuses to start instead.
constexpr long kDescriptorsNeeded = 64;
