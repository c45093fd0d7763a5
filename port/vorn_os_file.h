// The file natives: the natives of the class library's open-file class com/vorn/file/NativeFile,
// one per file-port operation (port/vorn_file.h). They unpack Java strings and arrays, call the
// port as a Java caller (counted against the storage quota) and hand its results back.
//
// Direct natives, extern "C" so that the class image binds them by name (image/java/natives.txt):
// the receiver first (the file object, or the class for a static native), then the Java arguments.
// Every native first makes sure the calling thread's native state exists
// (VornKNI_CurrentNativeState, which may allocate; the Java references are roots meanwhile).
//
// Arguments from Java are checked before use: a null path or array throws NullPointerException; a
// slice whose offset or length is negative or reaches past its array (64-bit arithmetic) throws
// IndexOutOfBoundsException; an out-array shorter than its use (the listing's int[2], fsInfo's
// int[2], the long[1] of the size queries) throws ArrayIndexOutOfBoundsException.
//
// Handles: a file or listing handle travels through Java as an int; kernel handles are 32-bit
// significant, so the int is the handle's low word and widens back by sign extension (-1 stays
// INVALID_HANDLE_VALUE).
#pragma once

#include <cstdint>

#include "kernel/object_model.h"

extern "C" {

// Opens the object's path (mode bit 1 read, bit 2 write): 0 with the handle stored in the object
// and its open flag set, or -1 (the object unchanged); -4 when the limits of the device have no
// room for the file it would make.
int32_t OPL_os_fileOpen(vorn::ObjectHeader* file, int32_t mode);
// The file object's finalizer: closes the handle while the open flag is set, then clears both.
void OPL_os_fileFinalize(vorn::ObjectHeader* file);

int32_t OPL_os_fileRead(vorn::ClassObject* cls, int32_t handle, vorn::ArrayObject* data, int32_t offset,
                        int32_t length);
int32_t OPL_os_fileWrite(vorn::ClassObject* cls, int32_t handle, vorn::ArrayObject* data, int32_t offset,
                         int32_t length);
int32_t OPL_os_fileClose(vorn::ClassObject* cls, int32_t handle);
// 0, or -1 when the file could not be cut.
int32_t OPL_os_fileTruncate(vorn::ClassObject* cls, int32_t handle, int32_t length);
int32_t OPL_os_fileSeek(vorn::ClassObject* cls, int32_t handle, int32_t position);
int32_t OPL_os_fileFlush(vorn::ClassObject* cls, int32_t handle);
// The file port's lasting cut (jpl_file_cut): 0 cut and on the disk, 1 not cut, 2 cut but not on
// the disk and taken back, 3 cut, not on the disk and not taken back (NativeFile's DONE, NOT_DONE,
// TAKEN_BACK, KEPT).
int32_t OPL_os_fileCut(vorn::ClassObject* cls, int32_t handle, int32_t length);

int32_t OPL_os_fileSize(vorn::ClassObject* cls, vorn::StringObject* path);
int32_t OPL_os_fileExists(vorn::ClassObject* cls, vorn::StringObject* path);
int32_t OPL_os_fileDelete(vorn::ClassObject* cls, vorn::StringObject* path);
int32_t OPL_os_fileRename(vorn::ClassObject* cls, vorn::StringObject* path, vorn::StringObject* newPath);
int32_t OPL_os_fileMkdir(vorn::ClassObject* cls, vorn::StringObject* path);
int32_t OPL_os_fileFlushFolder(vorn::ClassObject* cls, vorn::StringObject* path);
// The running suite's storage folder (a device path): what it makes in the shared folders is its
// own (port/vorn_file_space.h). 0.
int32_t OPL_os_fileSetSuite(vorn::ClassObject* cls, vorn::StringObject* folder);
// listing: int[2], the search handle in element 1 (-1 before the first call); out: char[] whose
// capacity is 2 x its length bytes.
int32_t OPL_os_fileListNext(vorn::ClassObject* cls, vorn::StringObject* directory, vorn::ArrayObject* listing,
                            vorn::ArrayObject* out);
// Ends the listing and sets its handle back to -1.
int32_t OPL_os_fileListClose(vorn::ClassObject* cls, vorn::ArrayObject* listing);
// The 64-bit answers go to out[0] (a long[]); the result is their low word.
int32_t OPL_os_fileDirectorySize(vorn::ClassObject* cls, vorn::StringObject* path, int32_t includeSubdirectories,
                                 vorn::ArrayObject* out);
int32_t OPL_os_fileTotalSize(vorn::ClassObject* cls, vorn::StringObject* path, vorn::ArrayObject* out);
int32_t OPL_os_fileAvailableSize(vorn::ClassObject* cls, vorn::StringObject* path, vorn::ArrayObject* out);
int32_t OPL_os_fileUsedSize(vorn::ClassObject* cls, vorn::StringObject* path, vorn::ArrayObject* out);
int32_t OPL_os_fileFsInfo(vorn::ClassObject* cls, vorn::StringObject* path, vorn::ArrayObject* out);
int32_t OPL_os_fileLastModified(vorn::ClassObject* cls, vorn::StringObject* path, vorn::ArrayObject* out);

int32_t OPL_os_fileSetHidden(vorn::ClassObject* cls, vorn::StringObject* path, int32_t hidden);
int32_t OPL_os_fileSetReadable(vorn::ClassObject* cls, vorn::StringObject* path, int32_t readable);
int32_t OPL_os_fileSetWritable(vorn::ClassObject* cls, vorn::StringObject* path, int32_t writable);
int32_t OPL_os_fileIsHidden(vorn::ClassObject* cls, vorn::StringObject* path);
int32_t OPL_os_fileCanRead(vorn::ClassObject* cls, vorn::StringObject* path);
int32_t OPL_os_fileCanWrite(vorn::ClassObject* cls, vorn::StringObject* path);
int32_t OPL_os_fileIsValidName(vorn::ClassObject* cls, vorn::StringObject* name, int32_t kind);
int32_t OPL_os_fileIsRootName(vorn::ClassObject* cls, vorn::StringObject* name);

}  // extern "C"
