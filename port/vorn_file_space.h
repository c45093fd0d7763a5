// The room Java code has on the device: each suite's share, the capacity of the folders the suites
// share (the media folders and the pictograms in the device's memory) and of the memory card, and
// what an entry costs in them. The file port (port/vorn_file.cpp) asks and tells this module about
// the operations of Java callers only; native callers are neither counted nor limited.
//
// What an entry costs. File systems hand out space in blocks: 4 KB, the block of FAT on cards of a
// few hundred MB and of the host file systems vorn runs on. A file costs one block for its entry
// (its name in its folder, its attributes, the host's inode) and its bytes rounded up to whole
// blocks; a folder costs its entry and one block of listing (its entries pay for the rest of the
// listing with their own entry blocks). So an empty file costs 4 KB, a file of 10 bytes 8 KB, a
// folder 8 KB: no suite makes entries without limit, and what a suite holds on the host's disk
// never exceeds what it is charged.
//
// The limits (sizes as Vorn_parseSize reads them: bytes, or a number and K or M; at most 2047 MB;
// 0 sets no limit; another value keeps the default):
// - A suite's share, "File.suiteStorageSize" (4 MB): its record stores (the "*.rl?" and "*.rs?"
//   files of its storage folder under "File.basedir"), its private root (all below the folder
//   "private" in it, which is the device's as the shared roots' folders are) and what vorn keeps
//   for it elsewhere (its push registrations, one block each). Counted from the storage folder when first needed, kept up to date from then on.
//   The suite's JAR, image, attributes and icons are its install's and do not count.
// - The shared folders' capacity, "File.sharedStorageSize" (32 MB: the storage a phone of the
//   time left its user for documents), and the memory card's, "File.cardStorageSize" (256 MB: the
//   card such a phone came with). Everything below their folders counts, whoever put it there; it
//   is counted from the disk when first needed, again whenever a card comes or goes, and kept up
//   to date by every Java operation between. The shared folders are the phone's memory, which also
//   holds the contact store and the players' spool files: they count there too. A suite may hold
//   at most a quarter of each volume, so that one suite never takes a volume whole: what it holds
//   there are the entries it made and the files it grew (a file is one suite's, whoever else made
//   or grew it before), listed in its storage folder's "shared.own" (see vorn_file_space.cpp),
//   each record on the disk before what it lists, so that the count holds across runs, kills and
//   power cuts.
// - The contact store, "File.pimStorageSize" (2 MB: about what a phone of the time kept contacts,
//   calendar and tasks in): the file the PIM store keeps them in never grows past it, nor past the
//   room the memory has left.
// - The spool files of media players (content fed to a player, kept on the disk while it plays)
//   together never take the memory past its capacity (32 MB without one).
// A Java write, seek, create or mkdir that would take any of these past its limit is refused whole
// (kJplFileFull); what gives room back (a delete, a cut) is never refused, so a suite past a limit
// (files of earlier builds, a smaller setting) can always delete and shrink what it holds.
//
// Every cost is a whole number of blocks, and availableSize answers whole blocks, so a write of
// the bytes availableSize reports always fits.
//
// The state belongs to the VM thread and takes no lock (what the spool files cost apart).
#pragma once

#include <cstdint>
#include <string_view>

#include "port/vorn_file.h"

constexpr int64_t kJplFolderCost = 2 * kJplBlock;

// What a file of `size` bytes costs.
constexpr int64_t jpl_space_fileCost(int64_t size) { return kJplBlock + (size + kJplBlock - 1) / kJplBlock * kJplBlock; }

// ---- Entries made and removed (paths are native paths: '\' separators) ----

// Whether a Java caller may make the missing entry `path` (a file when !folder): its cost fits
// every limit that counts it (`freeing` grants a suite's share the grace of kJplFreeingGrace) and,
// in a shared volume, the running suite's record of it is on the disk (false when it cannot be
// written). Then jpl_space_made once the entry is made, or jpl_space_unmade when it is not.
bool jpl_space_mayMake(std::u16string_view path, bool folder, bool freeing);
// The entry was made: it is counted.
void jpl_space_made(std::u16string_view path, bool folder);
// The entry jpl_space_mayMake allowed was not made: its record is taken back.
void jpl_space_unmade(std::u16string_view path);
// Before a Java caller deletes `path`: counts its place as it is. After a successful delete,
// jpl_space_removed gives its cost back (a file's from its size before, a folder's fixed cost).
void jpl_space_beforeRemove(std::u16string_view path);
void jpl_space_removed(std::u16string_view path, bool folder, int64_t size);
// A rename of a Java caller: whether the entry fits where it goes (it moves between counted places
// with all it holds), with the records of the listings it needs where it goes on the disk (false
// when they cannot be written); then the counts and owners after a successful rename, or the
// records taken back after a failed one.
bool jpl_space_mayRename(std::u16string_view from, std::u16string_view to);
void jpl_space_renamed(std::u16string_view from, std::u16string_view to);
void jpl_space_unrenamed(std::u16string_view from, std::u16string_view to);
// A folder's entries are on the disk (any caller's flush): the records of listings that a removal
// or a move out of it ended may go now.
void jpl_space_folderFlushed(std::u16string_view path);

// ---- Open files ----

// A file a Java caller opened (`freeing`: kJplFileModeFreeing); its growth is counted from now on.
void jpl_space_opened(FileHandle file, std::u16string_view path, bool freeing);
void jpl_space_closed(FileHandle file);
// Whether the file's size may go from `size` to `newSize`: only growth can be refused (and a file
// in a shared volume that the running suite grows and is not charged for is its own from then on,
// its record on the disk first).
bool jpl_space_mayResize(FileHandle file, int64_t size, int64_t newSize);
void jpl_space_resized(FileHandle file, int64_t size, int64_t newSize);

// ---- Sizes of a path's place ----

// The volume's `total` and `available` bytes for a Java caller, bounded by the path's limits
// (the suite's share, the capacity and the running suite's quarter of it).
int64_t jpl_space_total(std::u16string_view path, int64_t total);
int64_t jpl_space_available(std::u16string_view path, int64_t available);
// What the path's volume holds where a limit counts it (a suite's share: what the suite holds; a
// shared volume with a capacity: everyone's entries, and in the memory its stores, in the limits'
// blocks); else `used`, the host's figure.
int64_t jpl_space_used(std::u16string_view path, int64_t used);

// ---- The memory's own stores (any thread may tell of a change) ----

// The contact store's file changed: its cost is read again when next needed.
void jpl_space_pimChanged();
// The most bytes the contact store's file may hold now: its capacity, and what the memory's room
// leaves it; -1 for no limit.
int64_t jpl_space_pimLimit();
// Whether a player's spool file may go from `size` bytes to `newSize` (-1: no file); and, once it
// did (or went), its cost counted.
bool jpl_space_maySpool(int64_t size, int64_t newSize);
void jpl_space_spooled(int64_t size, int64_t newSize);

// ---- Suites ----

// The suite whose MIDlet runs: its storage folder (a device path), which the entries it makes in
// the shared folders belong to.
void jpl_space_setRunningSuite(std::u16string_view folder);
// What vorn keeps for the suite of storage folder name `suite` ("suite-3") outside its folder: its
// push registrations, `bytes` in all.
void jpl_space_setKept(std::u16string_view suite, int64_t bytes);
// The room left in that suite's share; -1 without a share.
int64_t jpl_space_suiteRoom(std::u16string_view suite);

// A size setting as the limits take it (see above): -1 for 0 (no limit); `fallback` when the
// property is not set or holds no size (port/vorn_settings.h), so that no limit is switched off by
// a value that cannot be read.
int64_t jpl_space_sizeSetting(const char* name, int64_t fallback);

// Forgets every count, setting and owner (tests).
void jpl_space_reset();
