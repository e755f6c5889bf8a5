// The sources jobs hold open (TkSource, toolkit.h): a table of them by id,
// with a generation in each id, so that the id of a source closed and the
// id of one opened after it in the same slot are told apart. Each names the
// path it was opened on and the thread whose job it serves: the path
// operations of that job that are given no options (the library's loads
// pass none) find it by the path.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "file/source.h"
#include "toolkit.h"

namespace tk {

namespace {

using PathText = std::basic_string<unsigned short>;

struct JobSlot {
    uint16_t generation = 0;
    std::shared_ptr<Source> source;  // null when the slot is free
    PathText path;
    std::thread::id thread;
    uint32_t loadFlags = 0;  // TK_LOAD_* every load of the job takes
};

constexpr uint32_t kIndexBits = 16;
constexpr uint32_t kMaxSlots = (uint32_t(1) << kIndexBits) - 1;

std::mutex g_jobMutex;
std::vector<JobSlot> g_jobSlots;

uint32_t idOf(size_t index, uint16_t generation) {
    return uint32_t(generation) << kIndexBits | uint32_t(index + 1);
}

JobSlot *slotOf(uint32_t id) {
    const uint32_t index = (id & kMaxSlots) - 1;
    if ((id & kMaxSlots) == 0 || index >= g_jobSlots.size()) return nullptr;
    JobSlot &slot = g_jobSlots[index];
    if (!slot.source || slot.generation != uint16_t(id >> kIndexBits)) return nullptr;
    return &slot;
}

PathText pathText(const unsigned short *path) { return path ? PathText(path) : PathText(); }

// The slot of the source the calling thread's job opened on `path`, or
// null. Call with the table locked.
const JobSlot *slotOfThisJob(const PathText &path) {
    const std::thread::id thread = std::this_thread::get_id();
    for (const JobSlot &slot : g_jobSlots)
        if (slot.source && slot.thread == thread && slot.path == path) return &slot;
    return nullptr;
}

uint32_t addJobSource(std::shared_ptr<Source> source, const unsigned short *path,
                      uint32_t loadFlags) {
    std::lock_guard lock(g_jobMutex);
    size_t index = 0;
    while (index < g_jobSlots.size() && g_jobSlots[index].source) ++index;
    if (index == g_jobSlots.size()) {
        if (index >= kMaxSlots) return 0;
        g_jobSlots.emplace_back();
    }
    JobSlot &slot = g_jobSlots[index];
    // Generation 0 is never given out, so no id is 0 but for "none".
    if (++slot.generation == 0) slot.generation = 1;
    slot.source = std::move(source);
    slot.path = pathText(path);
    slot.thread = std::this_thread::get_id();
    slot.loadFlags = loadFlags;
    return idOf(index, slot.generation);
}

void removeJobSource(uint32_t id) {
    std::shared_ptr<Source> closing;
    std::lock_guard lock(g_jobMutex);
    if (JobSlot *slot = slotOf(id)) {
        closing = std::move(slot->source);
        slot->path.clear();
    }
}

}  // namespace

std::shared_ptr<Source> findJobSource(uint32_t id, const unsigned short *path,
                                      uint32_t *loadFlags) {
    std::lock_guard lock(g_jobMutex);
    const PathText named = pathText(path);
    const JobSlot *slot = id == 0 ? slotOfThisJob(named) : slotOf(id);
    if (!slot || slot->path != named) return nullptr;
    if (loadFlags) *loadFlags = slot->loadFlags;
    return slot->source;
}

int PathSource::open(const unsigned short *path, const struct_load_options *options) {
    const uint32_t id = options ? options->SourceId : 0;
    if (id != 0) {
        std::lock_guard lock(g_jobMutex);
        if (!slotOf(id)) return TK_ERR_INVALID_PARAM;
    }
    // A source of the job opened on another path leaves this one to be
    // opened on its own.
    loadFlags_ = 0;
    source_ = findJobSource(id, path, &loadFlags_);
    if (source_) return TK_SUCCESS;
    auto file = std::make_shared<FileSource>();
    if (int status = file->open(path); status != TK_SUCCESS) return status;
    source_ = std::move(file);
    return TK_SUCCESS;
}

}  // namespace tk

TkSource::TkSource(const unsigned short *path) : TkSource(path, 0) {}

TkSource::TkSource(const unsigned short *path, uint32_t loadFlags) {
    // A job inside a job of the same thread on the same path (an inspection
    // that falls back on the WBMP header, say) reads the outer one's source;
    // its loads take the flags of both.
    uint32_t outerFlags = 0;
    std::shared_ptr<tk::Source> source = tk::findJobSource(0, path, &outerFlags);
    if (source) {
        status_ = TK_SUCCESS;
    } else {
        auto file = std::make_shared<tk::FileSource>();
        status_ = file->open(path);
        if (status_ != TK_SUCCESS) return;
        source = std::move(file);
    }
    id_ = tk::addJobSource(std::move(source), path, loadFlags | outerFlags);
    if (id_ == 0) status_ = TK_ERR_NO_MEMORY;
}

TkSource::~TkSource() {
    if (id_ != 0) tk::removeJobSource(id_);
}

void TkSource::useIn(struct_load_options *options) const {
    if (options) options->SourceId = id_;
}
