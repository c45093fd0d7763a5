// The renderer's port layer: its only use of the platform's heap and memory functions.
//
// Every allocation of the renderer goes through sgl_malloc, which calls the installed allocator
// (the platform heap unless a test installs another one, e.g. one that fails on demand).
#pragma once

#include <cstddef>
#include <cstdint>

struct SglAllocator {
  void* (*allocate)(size_t size, void* user);
  void (*release)(void* p, void* user);
  void* user;
};

// Installs an allocator; null restores the platform heap.
void sgl_setAllocator(const SglAllocator* allocator);

void* sgl_malloc(size_t size);
int sgl_free(void* p);  // always 1; a null pointer is accepted
void sgl_memset32(void* p, int value, size_t words);
void sgl_memset16(void* p, int value, size_t halfWords);
void sgl_memset(void* p, int value, size_t bytes);
void sgl_memcpy(const void* src, void* dst, size_t bytes);  // source first

// Hooks run by the first eglInitialize and by eglTerminate; a port may acquire and release
// display resources there.
void sgl_portInit();
void sgl_portTerm(void* dpy);
