#pragma once
// The list of what an export wrote, kept at its folder's root as
// velmar-export-manifest.txt, so that a later export (--force) or the
// clearing of a killed one removes that and nothing else.
//
// A text file: the first line is kHeader, then one path a line, relative
// to the folder, in the order the export made them; a folder's path ends in
// "/" ("items/", then "items/razorcd.txt"). The manifest does not name
// itself. Paths are plain names joined by "/": no empty, "." or ".." part,
// no control character.
//
// Nothing here follows a symbolic link or goes into a mount point (a folder
// on another device, or the root of a bind mount): such an entry is never
// the export's.

#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>

namespace host::export_manifest {

inline constexpr const char* kFileName = "velmar-export-manifest.txt";
inline constexpr std::string_view kHeader =
    "velmar1 --export manifest: the files and folders the export wrote, one a line, folders "
    "ending in /";
// A manifest larger than this is not one an export wrote.
inline constexpr size_t kLargest = 4u << 20;

// The paths a manifest names, folders with their "/".
using Named = std::set<std::string>;

// Whether `relative` is a path the manifest can hold.
bool is_listable(std::string_view relative);

// The manifest in the folder `dir_fd`: false with `error` ("it has no
// velmar-export-manifest.txt", "...is not an export's manifest") when it
// is missing or is not one.
bool read(int dir_fd, Named& named, std::string& error);

// The first entry of the folder `dir_fd` (names in byte order, a folder's
// entries right after it) that is not named as what it is, with the reason
// ("is not in the manifest", "is a mount point"); empty when the folder
// holds only what the manifest names. A folder the manifest does not name
// is not entered.
struct Foreign {
  std::string path;  // relative to the folder
  std::string why;
};
Foreign first_not_named(int dir_fd, const Named& named);

// Removes from the folder `dir_fd` the regular files `named` names and the
// folders it names once they are empty (a folder of this user's is made
// writable for that first), then the manifest when nothing else is left.
// Returns the first entry that stays (relative), empty when the folder is
// empty now.
std::string remove_named(int dir_fd, const Named& named);

}  // namespace host::export_manifest
