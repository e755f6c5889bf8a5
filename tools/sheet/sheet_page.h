// One page of a contact sheet built into a sink: its pictures decoded on
// every core, each straight into its cell in a band of the page, and each
// band handed on as soon as its cells are painted. The sheet's files and the
// zoomable pyramid are both built so.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli_output.h"
#include "row_sink.h"
#include "sheet_builder.h"
#include "sheet_cells.h"
#include "sheet_pages.h"

// Runs `work(i)` for every i below `count` on `threads` threads (0: one per
// core), each taking the next i as it is free, so the files are taken in
// order.
template <typename Work>
void onEveryCore(size_t count, unsigned threads, const Work &work) {
    if (!threads) threads = std::thread::hardware_concurrency();
    threads = std::clamp<unsigned>(threads, 1, unsigned(std::max<size_t>(count, 1)));
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i; (i = next++) < count;) work(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (std::thread &thread : pool) thread.join();
}

// The threads a sheet is built on: as asked, or one per core.
unsigned sheetThreads(const SheetRequest &request);

// What the pages of one sheet share while they are built one after another.
struct SheetJob {
    const SheetRequest &request;
    const SheetPages &pages;
    const std::vector<size_t> &placed;  // the file of each picture on the sheet
    const std::vector<CellHeader> &headers;
    // Set for each picture (by its place on the sheet) once it is painted.
    std::vector<char> &shown;
    ProgressBar &progress;
    FILE *errors;
    SheetOutcome &outcome;
};

// Builds page `page` of the job into `sink`. False (with the outcome's
// error) when the page cannot be made or written; a sheet of one page with
// nothing on it leaves the sink unfinished, so no file appears.
bool buildPage(const SheetJob &job, int page, RowSink &sink);
