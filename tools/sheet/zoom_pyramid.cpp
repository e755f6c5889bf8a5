#include "zoom_pyramid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace {

constexpr int kTile = ZoomPyramid::kTileSize;
constexpr uint32_t kOrdinaryMemory = 1;
// The strips of a sheet wider than about 700000 pixels would pass this.
constexpr uint64_t kMaxStripBytes = uint64_t(1) << 30;

std::string systemError(const std::string &what, int error) {
    return what + ": " + std::strerror(error);
}

// ---- the tree an earlier pyramid left ----

bool allDigits(const std::string &text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "COL_ROW.jpg", or the hidden temporary a save of one that was killed left.
bool isTileName(const std::string &name) {
    std::string tile = name;
    if (!tile.empty() && tile[0] == '.') {
        const size_t end = tile.find(".jpg.");
        if (end == std::string::npos || tile.size() < 4 || tile.compare(tile.size() - 4, 4, ".tmp"))
            return false;
        tile = tile.substr(1, end + 3);
    }
    const size_t underscore = tile.find('_');
    return tile.size() > 4 && tile.compare(tile.size() - 4, 4, ".jpg") == 0 &&
           underscore != std::string::npos && allDigits(tile, 0, underscore) &&
           allDigits(tile, underscore + 1, tile.size() - 4);
}

// The names in the folder open at `folder` (which it takes), "." and ".."
// left out, each with whether it is a folder (links are never followed).
struct Entry {
    std::string name;
    bool folder = false;
    bool regular = false;
};
bool listFolder(int folder, std::vector<Entry> *entries) {
    DIR *dir = fdopendir(folder);
    if (!dir) {
        close(folder);
        return false;
    }
    errno = 0;
    while (dirent *item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        if (fstatat(dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            closedir(dir);
            return false;
        }
        entries->push_back({name, S_ISDIR(info.st_mode), S_ISREG(info.st_mode)});
        errno = 0;
    }
    const int failure = errno;
    closedir(dir);
    errno = failure;
    return failure == 0;
}

// Removes a tile folder when it holds only what a pyramid writes there
// (level folders of tiles); refuses, removing nothing, when it holds
// anything else. With `remove` false it is only checked.
bool removeOldTiles(const std::string &files, bool remove, std::string *error) {
    struct stat info;
    if (lstat(files.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        *error = systemError(files, errno);
        return false;
    }
    const std::string notOurs = files + " is not a zoomable sheet's tile folder";
    if (!S_ISDIR(info.st_mode)) {
        *error = notOurs + " (it is not a folder); remove it or choose another name";
        return false;
    }
    const int root = open(files.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0) {
        *error = systemError(files, errno);
        return false;
    }
    std::vector<Entry> levels;
    if (!listFolder(dup(root), &levels)) {
        *error = systemError(files, errno);
        close(root);
        return false;
    }
    // Everything is checked before anything is removed.
    std::vector<std::pair<std::string, std::vector<Entry>>> tree;
    for (const Entry &level : levels) {
        if (!level.folder || !allDigits(level.name, 0, level.name.size())) {
            *error = notOurs + " (it holds " + level.name + "); remove it or choose another name";
            close(root);
            return false;
        }
        const int folder =
            openat(root, level.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        std::vector<Entry> tiles;
        if (folder < 0 || !listFolder(folder, &tiles)) {
            *error = systemError(files + "/" + level.name, errno);
            close(root);
            return false;
        }
        for (const Entry &tile : tiles) {
            if (!tile.regular || !isTileName(tile.name)) {
                *error = notOurs + " (it holds " + level.name + "/" + tile.name +
                         "); remove it or choose another name";
                close(root);
                return false;
            }
        }
        tree.emplace_back(level.name, std::move(tiles));
    }
    if (!remove) {
        close(root);
        return true;
    }
    for (const auto &[level, tiles] : tree) {
        const int folder =
            openat(root, level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            *error = systemError(files + "/" + level, errno);
            close(root);
            return false;
        }
        for (const Entry &tile : tiles) {
            if (unlinkat(folder, tile.name.c_str(), 0) != 0 && errno != ENOENT) {
                *error = systemError(files + "/" + level + "/" + tile.name, errno);
                close(folder);
                close(root);
                return false;
            }
        }
        close(folder);
        if (unlinkat(root, level.c_str(), AT_REMOVEDIR) != 0) {
            *error = systemError(files + "/" + level, errno);
            close(root);
            return false;
        }
    }
    close(root);
    if (rmdir(files.c_str()) != 0) {
        *error = systemError(files, errno);
        return false;
    }
    return true;
}

// ---- tiles encoded on workers ----

struct Tile {
    std::string path;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // B, G, R rows padded to 4 bytes, as bitmaps hold them
};

int paddedStride(int width) { return (width * 3 + 3) & ~3; }

// Writes `size` bytes as a new file at `path`, which is made here.
int writeNewFile(const std::string &path, const uint8_t *bytes, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int failure = 0;
    for (size_t done = 0; done < size && !failure;) {
        const ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote > 0)
            done += size_t(wrote);
        else if (wrote < 0 && errno != EINTR)
            failure = errno;
        else if (wrote == 0)
            failure = EIO;
    }
    if (close(fd) != 0 && !failure) failure = errno;
    if (failure) unlink(path.c_str());
    return failure;
}

// Saves one tile; the reason it cannot be saved, or empty. The tile is a new
// file in a tree nobody sees until the whole pyramid is made, so it is
// written plainly; the tree is flushed to the disk once, before it takes its
// place (a file replaced in place of an old one would be flushed by itself).
std::string saveTile(const Tile &tile, int32_t qualityFactor) {
    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 24);
    int status = toolkit().createBitmap(&bitmap, sizeof(bitmap), kOrdinaryMemory, tile.width,
                                        tile.height, 24, TK_ORDER_BGR, nullptr, TK_TOP_LEFT,
                                        tile.pixels.data(), uint32_t(tile.pixels.size()));
    HGLOBAL encoded = nullptr;
    uint32_t size = 0;
    if (status == TK_SUCCESS)
        status =
            toolkit().saveMemory(&encoded, &bitmap, TK_FMT_JPEG, 24, qualityFactor, &size, nullptr);
    toolkit().freeBitmap(&bitmap);
    if (status != TK_SUCCESS)
        return tile.path + ": the tile cannot be written: " + tk_status_text(status);
    const void *bytes = GlobalLock(encoded);
    const int failure =
        bytes ? writeNewFile(tile.path, static_cast<const uint8_t *>(bytes), size) : ENOMEM;
    GlobalUnlock(encoded);
    GlobalFree(encoded);
    if (!failure) return {};
    return tile.path + ": the tile cannot be written: " + std::strerror(failure);
}

// A few workers saving tiles. At most two tiles a worker wait for one, so the
// tiles in memory stay bounded however fast the rows come.
class TileWorkers {
public:
    TileWorkers(unsigned threads, int32_t qualityFactor)
        : qualityFactor_(qualityFactor), capacity_(2 * size_t(threads)) {
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
    }
    ~TileWorkers() { stop(); }

    // Waits while the queue is full; false once any tile has failed.
    bool add(Tile tile) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < capacity_ || !error_.empty(); });
        if (!error_.empty()) return false;
        queue_.push_back(std::move(tile));
        work_.notify_one();
        return true;
    }
    // Every tile saved (or the first failure); the workers end.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread &worker : workers_) worker.join();
        workers_.clear();
    }
    std::string error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    void run() {
        for (;;) {
            Tile tile;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return !queue_.empty() || stopping_; });
                if (queue_.empty() || !error_.empty()) return;
                tile = std::move(queue_.front());
                queue_.pop_front();
                room_.notify_one();
            }
            std::string failure = saveTile(tile, qualityFactor_);
            if (!failure.empty()) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (error_.empty()) error_ = std::move(failure);
                queue_.clear();
                room_.notify_all();
                work_.notify_all();
            }
        }
    }

    const int32_t qualityFactor_;
    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Tile> queue_;
    std::string error_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// One level's strip: up to 256 rows of the level, tightly packed.
struct Level {
    int number = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> strip;
    int filled = 0;    // rows in the strip
    int stripRow = 0;  // the tile row the strip makes
};

}  // namespace

struct ZoomPyramid::State {
    // The tiles are made in `building` beside OUT_files and take its place
    // only when the whole pyramid is made, so a run that fails leaves the
    // pyramid an earlier run made as it was.
    std::string out, files, building;
    bool placed = false;  // `building` has become OUT_files
    int width = 0, height = 0;
    int rowsTaken = 0;
    std::vector<Level> levels;  // by level number
    std::unique_ptr<TileWorkers> workers;
    std::string error;
    bool finished = false;

    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    // Cuts the level's strip into tiles for the workers, shrinks it into the
    // level below and empties it.
    bool flush(Level &level) {
        const int rows = level.filled;
        const size_t stride = size_t(level.width) * 3;
        for (int left = 0, column = 0; left < level.width; left += kTile, ++column) {
            Tile tile;
            tile.width = std::min(kTile, level.width - left);
            tile.height = rows;
            tile.path = building + "/" + std::to_string(level.number) + "/" +
                        std::to_string(column) + "_" + std::to_string(level.stripRow) + ".jpg";
            const int tileStride = paddedStride(tile.width);
            tile.pixels.assign(size_t(tileStride) * size_t(rows), 0);
            for (int y = 0; y < rows; ++y)
                std::memcpy(&tile.pixels[size_t(y) * size_t(tileStride)],
                            &level.strip[size_t(y) * stride + size_t(left) * 3],
                            size_t(tile.width) * 3);
            if (!workers->add(std::move(tile))) return fail(workers->error());
        }
        level.filled = 0;
        ++level.stripRow;
        if (level.number == 0) return true;
        return shrinkInto(level, rows, levels[size_t(level.number - 1)]);
    }

    // The 2 x 2 box average of the strip's `rows` rows, appended to the
    // strip below; an odd last column or row averages the pixels it has.
    bool shrinkInto(const Level &upper, int rows, Level &lower) {
        const size_t upperStride = size_t(upper.width) * 3;
        const size_t lowerStride = size_t(lower.width) * 3;
        for (int y = 0; y < rows; y += 2) {
            const uint8_t *top = &upper.strip[size_t(y) * upperStride];
            const uint8_t *bottom = y + 1 < rows ? top + upperStride : top;
            uint8_t *target = &lower.strip[size_t(lower.filled) * lowerStride];
            for (int x = 0; x < lower.width; ++x) {
                const int left = 2 * x * 3;
                const int right = 2 * x + 1 < upper.width ? left + 3 : left;
                for (int c = 0; c < 3; ++c)
                    target[x * 3 + c] = uint8_t((top[left + c] + top[right + c] + bottom[left + c] +
                                                 bottom[right + c] + 2) >>
                                                2);
            }
            if (++lower.filled == kTile && !flush(lower)) return false;
        }
        return true;
    }

    // The finished tiles take OUT_files' place, and the descriptor is
    // written; an earlier pyramid's tiles go last.
    bool putInPlace() {
        // The tiles reach the disk before they take the earlier ones' place.
        const int tree = open(building.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (tree < 0 || syncfs(tree) != 0) {
            const int failure = errno;
            if (tree >= 0) close(tree);
            return fail(systemError(building, failure));
        }
        close(tree);
        const std::string old = files + ".old";
        struct stat info;
        const bool hadOld = lstat(files.c_str(), &info) == 0;
        if (hadOld && rename(files.c_str(), old.c_str()) != 0)
            return fail(systemError(files, errno));
        if (rename(building.c_str(), files.c_str()) != 0) {
            const int failure = errno;
            if (hadOld) rename(old.c_str(), files.c_str());
            return fail(systemError(files, failure));
        }
        placed = true;
        if (!writeDescriptor()) return false;
        std::string ignored;
        if (hadOld) removeOldTiles(old, true, &ignored);
        return true;
    }

    bool writeDescriptor() {
        const std::string text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Image xmlns=\"http://schemas.microsoft.com/deepzoom/2008\" TileSize=\"" +
            std::to_string(kTile) + "\" Overlap=\"0\" Format=\"jpg\">\n  <Size Width=\"" +
            std::to_string(width) + "\" Height=\"" + std::to_string(height) + "\"/>\n</Image>\n";
        AtomicFile file;
        const std::string path = out + ".dzi";
        if (!file.open(path) || !file.write(text.data(), text.size()) || !file.commit())
            return fail(systemError(path, errno));
        return true;
    }
};

int ZoomPyramid::topLevel(int width, int height) {
    int level = 0;
    while ((int64_t(1) << level) < std::max<int64_t>(std::max(width, height), 1)) ++level;
    return level;
}

uint64_t ZoomPyramid::stripBytes(int width, int height) {
    uint64_t total = 0;
    int64_t levelWidth = std::max(width, 1), levelHeight = std::max(height, 1);
    for (int level = topLevel(width, height); level >= 0; --level) {
        total += uint64_t(levelWidth) * 3 * uint64_t(std::min<int64_t>(kTile, levelHeight));
        levelWidth = (levelWidth + 1) / 2;
        levelHeight = (levelHeight + 1) / 2;
    }
    return total;
}

ZoomPyramid::ZoomPyramid(const std::string &out, int width, int height, int32_t qualityFactor,
                         unsigned threads)
    : state_(std::make_unique<State>()) {
    State &s = *state_;
    s.out = out;
    s.files = out + "_files";
    s.width = width;
    s.height = height;
    if (width < 1 || height < 1) {
        s.fail("a zoomable sheet of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels has no pixels");
        return;
    }
    if (stripBytes(width, height) > kMaxStripBytes) {
        s.fail("a zoomable sheet " + std::to_string(width) + " pixels wide would need " +
               std::to_string(stripBytes(width, height) >> 20) +
               " MB while its tiles are made; use fewer columns");
        return;
    }
    // An earlier pyramid stays as it is until this one is made: its tiles
    // are only checked to be a pyramid's now, and the folders a run killed
    // while it made or swapped its tiles left behind are removed.
    const std::string descriptor = out + ".dzi";
    struct stat info;
    if (lstat(descriptor.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        s.fail(descriptor + " is a folder");
        return;
    }
    // Tiles are written as plain files (saveTile): a full disk or the file
    // size limit fails their writes rather than ending the process.
    failWritesPastTheSizeLimit();
    s.building = s.files + ".new";
    if (!removeOldTiles(s.files, false, &s.error) || !removeOldTiles(s.building, true, &s.error) ||
        !removeOldTiles(s.files + ".old", true, &s.error))
        return;
    if (mkdir(s.building.c_str(), 0777) != 0) {
        s.fail(systemError("the folder " + s.building + " cannot be made", errno));
        s.building.clear();
        return;
    }
    int levelWidth = width, levelHeight = height;
    s.levels.resize(size_t(topLevel(width, height)) + 1);
    for (int number = int(s.levels.size()) - 1; number >= 0; --number) {
        Level &level = s.levels[size_t(number)];
        level.number = number;
        level.width = levelWidth;
        level.height = levelHeight;
        level.strip.resize(size_t(levelWidth) * 3 * size_t(std::min(kTile, levelHeight)));
        const std::string folder = s.building + "/" + std::to_string(number);
        if (mkdir(folder.c_str(), 0777) != 0) {
            s.fail(systemError("the folder " + folder + " cannot be made", errno));
            return;
        }
        levelWidth = (levelWidth + 1) / 2;
        levelHeight = (levelHeight + 1) / 2;
    }
    if (!threads) threads = std::max(1u, std::thread::hardware_concurrency());
    s.workers = std::make_unique<TileWorkers>(threads, qualityFactor);
}

ZoomPyramid::~ZoomPyramid() {
    State &s = *state_;
    if (s.workers) s.workers->stop();
    // An unfinished pyramid's tiles go: the earlier one, if any, stays.
    std::string ignored;
    if (!s.placed && !s.building.empty()) removeOldTiles(s.building, true, &ignored);
}

bool ZoomPyramid::ok() const { return state_->error.empty(); }

std::string ZoomPyramid::error() const { return state_->error; }

bool ZoomPyramid::write(const uint8_t *rows, ptrdiff_t stride, int count) {
    State &s = *state_;
    if (!s.error.empty()) return false;
    if (s.finished) return s.fail("rows were given after the zoomable sheet was finished");
    if (count < 0 || (count > 0 && !rows))
        return s.fail("the zoomable sheet was given no rows to take");
    if (count > s.height - s.rowsTaken)
        return s.fail("the zoomable sheet was given more than its " + std::to_string(s.height) +
                      " rows");
    Level &top = s.levels.back();
    const size_t rowBytes = size_t(s.width) * 3;
    for (int y = 0; y < count; ++y) {
        std::memcpy(&top.strip[size_t(top.filled) * rowBytes], rows + ptrdiff_t(y) * stride,
                    rowBytes);
        ++s.rowsTaken;
        if (++top.filled == kTile && !s.flush(top)) return false;
    }
    return true;
}

bool ZoomPyramid::finish() {
    State &s = *state_;
    if (!s.error.empty()) return false;
    if (s.finished) return true;
    if (s.rowsTaken != s.height)
        return s.fail("the zoomable sheet was given " + std::to_string(s.rowsTaken) + " of its " +
                      std::to_string(s.height) + " rows");
    s.finished = true;
    // The partial strips, from the sheet down: each one's shrinking lands in
    // the level below before that one is flushed.
    for (size_t number = s.levels.size(); number-- > 0;) {
        if (s.levels[number].filled > 0 && !s.flush(s.levels[number])) break;
    }
    s.workers->stop();
    if (s.error.empty() && !s.workers->error().empty()) s.fail(s.workers->error());
    if (!s.error.empty()) return false;
    return s.putInPlace();
}
