// Included through <windows.h>.
//
// The platform's file system, storage cards and the shell's change notification for them.
//
// The device's storage is a folder on the host, the device root (wince_device.h): the device path
// "\My Documents\a.txt" is <device root>/My Documents/a.txt. Device paths:
// - use '\' or '/' between names; a path that does not start with one is taken from the root, as
//   the platform has no current folder; empty names (doubled separators) are ignored;
// - are shorter than MAX_PATH units;
// - find names without regard to case (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
//   letters); a name that exists with the exact spelling wins, a new name is created as given;
// - are refused with ERROR_INVALID_NAME when a name is "." or "..", holds a control character,
//   one of < > : " | or an unpaired surrogate, or holds * or ? (allowed only in the last name of a
//   FindFirstFileW pattern).
// No device path reaches outside the device root: every name is looked up inside the folder
// opened for the one before it, and symbolic links are never followed. Only plain files and
// folders belong to the device; symbolic links, sockets and other special files under the root
// are not seen (a listing skips them, a lookup does not find them), nor are the stand-in's own
// entries (names beginning with ".vorn-").
//
// Attributes: FILE_ATTRIBUTE_DIRECTORY comes from the host; the read-only, hidden, system and
// archive bits are kept beside the files, in a ".vorn-attributes" file of each folder. A read-only
// file cannot be opened for writing, deleted or replaced; a read-only folder cannot be removed.
// FILE_ATTRIBUTE_NORMAL stands for a file without any bit.
//
// Storage cards are folders directly under the root marked with FILE_ATTRIBUTE_TEMPORARY, as the
// platform marks the folders of mounted cards. The test hooks of wince_file_testing.h insert and
// remove them; a removed card's folder is kept aside until the card is inserted again.
//
// File and search handles are kernel-object handles (wince_kernel.h): numbers below 2^31, never
// reused, as 64-bit Windows keeps kernel handles 32-bit significant. Share modes are accepted and
// not enforced. File times are the host's (modification and access time; the creation time reads
// as the modification time).
#pragma once

#define MAX_PATH 260

// ---- Errors of the file family (GetLastError) ----
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_FILE_EXISTS 80
#define ERROR_DISK_FULL 112
#define ERROR_INVALID_NAME 123
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_DIRECTORY 267

// ---- Access, sharing, creation ----
#define GENERIC_READ 0x80000000U
#define GENERIC_WRITE 0x40000000U
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFU

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFU
#define INVALID_FILE_SIZE 0xFFFFFFFFU

// Asynchronous I/O does not exist on the platform: the OVERLAPPED argument must be null.
typedef struct OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
static_assert(sizeof(ULARGE_INTEGER) == 8, "ULARGE_INTEGER is one 64-bit number");

// The platform's search record: its object identifier (0 here) in place of the desktop's short
// name.
typedef struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 40 + 2 * MAX_PATH, "the platform's search record");

// ---- Files ----
// Opens or creates a plain file. The attribute bits of `flagsAndAttributes` (read-only, hidden,
// system, archive) are given to a file that this call creates. OPEN_ALWAYS and CREATE_ALWAYS on an
// existing file succeed with the last error ERROR_ALREADY_EXISTS. A folder cannot be opened
// (ERROR_ACCESS_DENIED), except with OPEN_EXISTING and FILE_FLAG_BACKUP_SEMANTICS (see below).
// INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creation, DWORD flagsAndAttributes, HANDLE templateFile);
// TRUE with *done == 0 at the end of the file.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
// Moves the position; beyond the end is allowed (the file grows when written there or at
// SetEndOfFile). Without `distanceHigh` the distance is a signed 32-bit number and a position
// beyond 4 GB fails. Returns the new position's low 32 bits (and its high ones in *distanceHigh),
// INVALID_SET_FILE_POINTER with a last error other than NO_ERROR on failure (ERROR_NEGATIVE_SEEK
// before the start).
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
// Sets the end of the file at the position: the file is cut or grows with zeros.
BOOL SetEndOfFile(HANDLE file);
// A file's bytes (or a folder's entries, see FILE_FLAG_BACKUP_SEMANTICS) reach the disk.
BOOL FlushFileBuffers(HANDLE file);
// The size's low 32 bits (high ones in *sizeHigh). INVALID_FILE_SIZE with a last error other than
// NO_ERROR on failure.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Times in UTC; null arguments are not read or written.
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
// The creation time cannot be set and is ignored.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);

DWORD GetFileAttributesW(LPCWSTR path);  // INVALID_FILE_ATTRIBUTES on failure
// Sets the read-only, hidden, system and archive bits (others are ignored).
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL DeleteFileW(LPCWSTR path);
// Fails with ERROR_ALREADY_EXISTS when the target exists; files and folders move, also between
// folders, with their attributes. Storage-card folders cannot be moved.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);  // one level
// The folder must be empty (ERROR_DIR_NOT_EMPTY); storage-card folders cannot be removed.
BOOL RemoveDirectoryW(LPCWSTR path);

// A folder opened with FILE_FLAG_BACKUP_SEMANTICS (and no read or write access): a handle that
// FlushFileBuffers accepts, which puts the folder's entries (names made, removed or moved in it)
// on the disk, as a file's flush puts its bytes there. ReadFile and WriteFile refuse it.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

// ---- File mapping ----
// A plain file's bytes seen as memory. Read-only views only: PAGE_READONLY over a file opened for
// reading, with FILE_MAP_READ (the platform supports no copy-on-write view). The mapping object
// and its views stay valid after the file's handle is closed, and a view after the mapping's
// handle is closed, until UnmapViewOfFile. An empty file cannot be mapped (ERROR_FILE_INVALID).
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define ERROR_FILE_INVALID 1006
#define ERROR_MAPPED_ALIGNMENT 1132
// Offsets of views are multiples of this.
#define WINCE_ALLOCATION_GRANULARITY 0x10000

// The mapping of `file` as a whole (a maximum size of 0, or one no larger than the file; a larger
// one would grow the file and needs write access). Names are not supported (ERROR_INVALID_PARAMETER).
// Null on failure, with the last error.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// A view of `bytes` bytes from the offset (0: up to the mapping's end); the offset must be a
// multiple of the allocation granularity (ERROR_MAPPED_ALIGNMENT) and lie within the mapping.
// Null on failure.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, DWORD bytes);
// `view` must be an address MapViewOfFile returned and not yet unmapped.
BOOL UnmapViewOfFile(LPCVOID view);

// ---- Searches ----
// Lists the entries of a folder whose names match the last name of `pattern` (* any run of
// characters, ? one; "*.*" matches every name; case ignored), never "." or "..", in the order of
// their names. A last name without wildcards finds that one entry. Fails with
// ERROR_PATH_NOT_FOUND when the folder is missing, ERROR_FILE_NOT_FOUND when a plain name is
// missing, ERROR_NO_MORE_FILES when a pattern matches nothing. The entries are those present at
// FindFirstFileW.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);  // FALSE, ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE search);  // also ends a storage-card search

// ---- Volumes and temporary files ----
// The sizes of the volume that holds the folder `directory` (the device's storage, or a card's).
// The test hook of wince_file_testing.h replaces the host's figures. Null outputs are skipped.
BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);
// "\Temp\", created when missing. Returns the length without the terminator, or the size needed
// (with the terminator) when the buffer is too small.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// Makes <folder>\<up to three units of prefix><hexadecimal number>.tmp in `result` (MAX_PATH
// units). With `unique` 0 a number is chosen and the file created empty (never replacing a file);
// otherwise nothing is created. Returns the number, 0 on failure.
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR result);

// ---- Storage cards ----
// The first storage card: its folder name in cFileName (without a separator). A search handle
// that FindNextFlashCard advances and FindClose ends; INVALID_HANDLE_VALUE with
// ERROR_NO_MORE_FILES when no card is inserted.
HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW data);
BOOL FindNextFlashCard(HANDLE search, LPWIN32_FIND_DATAW data);

// ---- The shell's change notification ----
#define WM_FILECHANGEINFO (WM_APP + 0x0101)
#define SHCNE_RENAMEITEM 0x00000001
#define SHCNE_CREATE 0x00000002
#define SHCNE_DELETE 0x00000004
#define SHCNE_MKDIR 0x00000008
#define SHCNE_RMDIR 0x00000010
#define SHCNE_MEDIAINSERTED 0x00000020
#define SHCNE_MEDIAREMOVED 0x00000040
#define SHCNE_DRIVEREMOVED 0x00000080
#define SHCNE_DRIVEADD 0x00000100
#define SHCNF_PATH 0x0005

typedef struct SHCHANGENOTIFYENTRY {
  DWORD dwEventMask;
  LPWSTR pszWatchDir;  // null: every folder
  BOOL fRecursive;
} SHCHANGENOTIFYENTRY;

// The change record. The two items are pointer-wide here (64-bit model): for SHCNF_PATH each is
// the address of a zero-terminated UTF-16 path, or 0.
typedef struct FILECHANGEINFO {
  DWORD cbSize;
  LONG wEventId;
  ULONG uFlags;
  DWORD_PTR dwItem1;
  DWORD_PTR dwItem2;
  DWORD dwAttributes;
  FILETIME ftModified;
  ULONG nFileSize;
} FILECHANGEINFO, *LPFILECHANGEINFO;

// What WM_FILECHANGEINFO's lParam points to; the receiver hands it back with SHChangeNotifyFree.
typedef struct FILECHANGENOTIFY {
  DWORD dwRefCount;
  FILECHANGEINFO fci;
} FILECHANGENOTIFY, *LPFILECHANGENOTIFY;

// Registers `hwnd` for the events of entry->dwEventMask (a null entry: every event). A second
// registration of a window replaces its first. Drive events are sent as WM_FILECHANGEINFO
// (wParam 0, lParam the record) with SendMessageW, so the window's thread handles them; the path
// is the card's folder ("\Storage Card"). FALSE for a window that does not exist.
BOOL SHChangeNotifyRegister(HWND hwnd, SHCHANGENOTIFYENTRY* entry);
BOOL SHChangeNotifyDeregister(HWND hwnd);
// Frees a record received with WM_FILECHANGEINFO; every record must be freed once.
void SHChangeNotifyFree(FILECHANGENOTIFY* notify);
