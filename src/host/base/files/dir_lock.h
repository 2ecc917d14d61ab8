#pragma once
// Folders a run makes for its own use beside others' (a private DOS drive,
// an export being written) and holds by a lock on the folder (flock) while
// it uses them. A run that was killed leaves its folder behind with the
// lock gone with the process; a later run takes such a folder, and only
// such a one, for a leftover and clears it. No folder on another file
// system, or at a mount point, is ever taken for one.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace host::dir_lock {

// flock without waiting: true when this process now holds the lock.
bool lock_at_once(int fd);

// The folder `path` just made by mkdtemp, opened and locked before another
// run can take it for a leftover: its descriptor; or -1 with `error` 0 when
// another run locked it or took it away meanwhile (make another), or -1
// with `error` the errno when it cannot be opened (too few descriptors:
// remove it and give up). A file system without locks gives the folder
// unlocked.
int hold_new(const std::string& path, int& error);

// Whether the entry `name` of the folder `parent_fd`, which is on the
// device `parent_dev`, is a mount point: on another device, or the root of
// a mount of the same file system (a bind mount). One that cannot be looked
// at counts as one. Removals never enter or remove one.
bool is_mount_point(int parent_fd, const char* name, dev_t parent_dev);

// Every entry of `parent` whose name `is_leftover_name` accepts that is a
// folder (not a link, not a mount point) of this user with mode 0700 (any
// mode with `any_mode`), and whose lock no process holds: `clear` is called
// with the parent's descriptor, the entry's name and the entry's own
// descriptor (locked) to remove it.
using Clear = std::function<void(int parent_fd, const char* name, int fd)>;
void clear_leftovers(const std::string& parent,
                     const std::function<bool(std::string_view)>& is_leftover_name,
                     const Clear& clear, bool any_mode = false);

// Whether `name` ends in the six letters and digits mkdtemp puts for
// "XXXXXX", after `prefix`.
bool is_temp_name(std::string_view name, std::string_view prefix);

}  // namespace host::dir_lock
