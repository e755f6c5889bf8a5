/*
 * Opens a file through the media plug-in just long enough to copy its facts into a MovieFacts,
 * reading no frame through the session.
 */
#include "movie_facts.h"

#include <new>

#include "graph_objects.h"
#include "media_plugin.h"

long movigraph_read_facts(const char *path, MovieFacts *facts) {
    if (!facts) return MG_E_INVALID_ARG;
    *facts = MovieFacts();
    if (!path || !*path) return MG_E_OPEN;
    try {
        const MovigraphPluginApi *plugin = movigraph::mediaPlugin(nullptr);
        if (!plugin) return MG_E_PLUGIN;
        movigraph::MediaSession *session = nullptr;
        const int opened = movigraph::MediaSession::open(plugin, path, &session);
        if (opened != MG_OK) return opened;
        // Copied by value because the Release below drops the only reference, which destroys the
        // session and closes the file.
        const MovigraphFacts read = session->facts();
        session->Release();
        facts->hasVideo = read.hasVideo != 0;
        facts->hasAudio = read.hasAudio != 0;
        if (facts->hasVideo) {
            // An odd number of quarter turns swaps the sides: 1920 by 1080 with one turn is shown
            // as 1080 by 1920.
            const bool sideways = read.quarterTurns % 2 == 1;
            facts->shownWidth = sideways ? read.height : read.width;
            facts->shownHeight = sideways ? read.width : read.height;
        }
        facts->durationMs = read.durationMs;
        facts->creationTime = read.creationTime;
        return MG_OK;
    } catch (const std::bad_alloc &) {
        return MG_E_NO_MEMORY;
    }
}
