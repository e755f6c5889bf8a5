// Replacing a file as a whole: the new contents go to a temporary file in
// the target's folder, which is renamed over the target only once it is
// complete and on disk. A reader sees the old file or the new one, never a
// part, and a failed write leaves the old file as it was.
//
//     AtomicFile file;
//     if (!file.open(path)) ...                   // nothing on disk changed
//     fwrite(header, 1, size, file.stream()); ... // or file.write(data, size)
//     if (!file.commit()) ...                     // the old file stays
//
// The temporary file has no name while it is written (where the file system
// makes unnamed files), so a save that is killed leaves nothing behind; it
// is named beside the target only once complete. Elsewhere it is a hidden
// named file, which the next save of the same target removes if a killed
// save left it. An AtomicFile destroyed before commit() removes its
// temporary file. A write past the process's file-size limit fails with
// EFBIG rather than ending the process. Every call returns false with errno
// set on failure.
//
// The replacement keeps what the old file was: its permission bits, and its
// owner and group where the process may set them (the set-user-id,
// set-group-id and sticky bits only together with the owner). A symbolic
// link at the path is followed: the file it names is replaced and the link
// stays. A new file gets the permissions of any file the process creates.
// As with every rename, other hard links keep the old contents.
//
// Only a regular file, or a missing one, is replaced. A character or block
// device (a terminal, a null device), or a FIFO, at the path or at the end of
// its links, is written into as it is: opened for writing, neither created
// nor truncated, and never replaced. A path of the process's descriptor
// folder ("/dev/stdout", "/dev/fd/N") writes into that descriptor, whatever
// it leads to. Such a target takes the bytes as they are written: commit()
// only flushes and closes, and abort() cannot take back what it received. A
// socket is refused (ENXIO): it takes connections, not files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "win_types.h"

// Makes a write past the process's file-size limit fail with EFBIG instead
// of ending the process, so that a save says why it failed and removes what
// it wrote. Only the default disposition, which kills, is changed: a
// program's own handler stays. Every AtomicFile does this when it opens;
// other writers of files call it themselves.
void failWritesPastTheSizeLimit();

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates the temporary file for replacing the file at `path` (UTF-16, or
    // the file system's own form), or opens the device, FIFO or descriptor
    // written in place. False for an ill-formed path, a path that names a
    // folder or a socket, a chain of more than 40 links, or a folder in which
    // no file can be made. An open AtomicFile is abandoned first. A FIFO's
    // open waits for a reader, as every writer's does.
    bool open(const WCHAR *path);
    bool open(const std::string &fileSystemPath);

    bool isOpen() const { return fd_ >= 0; }
    // True when open on a target written in place rather than replaced.
    bool inPlace() const { return inPlace_; }
    // The descriptor written (the temporary file's), -1 when not open.
    int fd() const { return fd_; }
    // A buffered stream over the temporary file, made on the first call;
    // null when not open. It stays the AtomicFile's: do not close it.
    FILE *stream();
    // Appends bytes (through the stream once there is one).
    bool write(const void *data, size_t size);

    // Flushes the contents to disk, gives the file the old file's mode and
    // owner, renames it over the target and flushes the folder. False, with
    // the temporary removed and the old file untouched, when any step
    // before the rename fails. In place: flushes and closes.
    bool commit();
    // Removes the temporary file; the target stays as it was.
    void abort();

    // For tests of the named road: named temporaries only, even where the
    // file system makes unnamed ones.
    static void useNamedTemporariesOnly(bool named);

private:
    int createNamedTemporary(const std::string &prefix, mode_t creationMode);
    int nameUnnamedFile();
    void closeTemporary();
    bool finishInPlace(int failure);

    int fd_ = -1;
    FILE *stream_ = nullptr;
    std::string target_;      // the file replaced, links followed
    std::string temporary_;   // the temporary file beside it
    bool replacing_ = false;  // the target exists: keep its mode and owner
    bool inPlace_ = false;    // a device, FIFO or descriptor: written as it is
    bool unnamed_ = false;    // the temporary has no name yet
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
};

// The whole-buffer form: replaces the file at `path` with `size` bytes.
enum class ReplaceFileResult {
    Replaced,    // or written into the device, FIFO or descriptor
    NotCreated,  // no temporary file could be made (see AtomicFile::open)
    NotWritten,  // writing, flushing or renaming failed; the old file stays
};
ReplaceFileResult ReplaceFileContents(const WCHAR *path, const void *data, size_t size);
