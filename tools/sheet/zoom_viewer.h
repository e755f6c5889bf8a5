// Where the web viewer of zoomable sheets lies: the folder of its script,
// images and licence that is installed with extimg, found from the module
// folder as modules are (by the libraries' own place on disk, never by the
// environment or the working folder), so a moved install finds its own.
#pragma once

#include <string>

// The viewer's script file in that folder; the page loads it from its copy.
inline constexpr const char *kZoomViewerScript = "openseadragon.min.js";

// The viewer's folder, or false with the reason in `error` when it is not
// there (a build made without scripts/setup's packages).
bool findZoomViewer(std::string *folder, std::string *error);
