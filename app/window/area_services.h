#pragma once

#include <span>

#include "app/browse/search_effects.h"
#include "app/places/places_effects.h"
#include "app/startup/perf/perf_runs.h"
#include "app/window/fwd.h"

// What the areas below the window ask of the areas above them, wired by the window (in
// state.cpp, beside its construction): it is the one place that sees them all.
namespace quillon::app::window {

// What the file lists ask of the search: every window's browse record holds one.
browse::SearchEffects window_search_effects();

// What the places ask of the virtual views; every window's places record holds one.
places::PlacesEffects window_places_effects();

// What the active tab's virtual view shows of its items beside their rows (a workspace's),
// for the window's own drawing.
std::span<const places::PathDetails> shown_view_details(const QuillonWindow& w);

// The way back to the window that a scripted performance run keeps: each of its runs
// hands the run the window's host for the length of one update.
startup::perf::PerfLink window_perf_link(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak);

}  // namespace quillon::app::window
