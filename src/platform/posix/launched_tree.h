// The processes a run's launched products leave behind on Linux.
//
// The stub is the reaper of its orphaned descendants, so a helper that a
// product started stays a child of ours once the product has ended. Other
// children of ours (the web engine's processes) must not be counted nor
// reaped, whose exit their own watchers wait for: a product's tree is known by
// a mark in its environment, which every launch sets and descendants inherit.
#pragma once

#include <string>
#include <vector>

// The environment a product starts with: ours, with the mark in it (once).
std::vector<std::string> ProductEnvironment();
// Name and value of the mark apart (for launch contexts that take them so).
const char* LaunchMarkName();
std::string LaunchMarkValue();
