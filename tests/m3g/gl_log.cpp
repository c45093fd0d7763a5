#include "tests/m3g/gl_log.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "m3g/gl_dispatch.h"
#include "m3g/render_target.h"

namespace vorn::m3g::testing {

namespace {

#define VORN_GL_SLOTS(X)                                                                                     \
  X(glTexEnvxv) X(glPushMatrix) X(glFogx) X(glDepthRangex) X(glPopMatrix) X(glClientActiveTexture)          \
  X(glScissor) X(glAlphaFuncx) X(glMultMatrixf) X(glViewport) X(glPolygonOffset) X(glMaterialx)             \
  X(glVertexPointer) X(glPixelStorei) X(glActiveTexture) X(glDisableClientState) X(glEnable) X(glColor4x)   \
  X(glTexEnvx) X(glTexCoordPointer) X(glBlendFunc) X(glNormalPointer) X(glClearDepthx) X(glShadeModel)      \
  X(glFogxv) X(glTexParameterx) X(glGenTextures) X(glFogf) X(glFrontFace) X(glClearColorx) X(glDrawArrays)   \
  X(glLightModelxv) X(glHint) X(glLightxv) X(glGetError) X(glLightx) X(glLoadMatrixf) X(glColorMask)        \
  X(glLightModelx) X(glDisable) X(glEnableClientState) X(glDepthMask) X(glMaterialxv) X(glDepthFunc)        \
  X(glClear) X(setTextureUnitEnabled) X(glLoadIdentity) X(glCompressedTexImage2D) X(glColorPointer)        \
  X(glDeleteTextures) X(glDrawElements) X(glTexImage2D) X(glMatrixMode) X(glLoadMatrixx) X(glCullFace)      \
  X(glBindTexture)

GLLog* current = nullptr;
GLDispatchTable renderer;

// What the draws read: the client arrays as last pointed to, and which are enabled.
struct ClientArray {
  int64_t size = 0, type = 0, stride = 0;
  const void* pointer = nullptr;
  bool enabled = false;
};
struct ClientState {
  ClientArray vertex, normal, colour, texCoord[2];
  int unit = 0;
} client;

template <class T>
int64_t word(T v) {
  if constexpr (std::is_pointer_v<T>) {
    return 0;
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<int32_t>(v);
  } else {
    return static_cast<int64_t>(v);
  }
}

void append(LoggedCall& c, const void* p, size_t bytes) {
  if (p == nullptr) return;
  const auto* b = static_cast<const uint8_t*>(p);
  c.data.insert(c.data.end(), b, b + bytes);
}

int64_t typeBytes(int64_t type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
      return 2;
    default:
      return 4;
  }
}

int64_t texelBytes(int64_t internal) {
  switch (internal) {
    case GL_ALPHA:
    case GL_LUMINANCE:
      return 1;
    case GL_LUMINANCE_ALPHA:
    case 0x190F:
      return 2;
    case GL_RGB:
      return 3;
    default:
      return 4;
  }
}

// The data a call reads, taken at the call (arrays are taken at the draw that reads them).
void captureData(int slot, LoggedCall& c, const std::vector<int64_t>& a, const void* const* pointers) {
  const void* p = pointers[0];
  switch (slot) {
    case 0: case 25: case 32: case 34: case 43:  // four-element vectors
      append(c, p, 16);
      break;
    case 8: case 37: case 54:  // matrices
      append(c, p, 64);
      break;
    case 48:  // compressed (paletted) image: imageSize bytes
      append(c, p, static_cast<size_t>(std::max<int64_t>(a[6], 0)));
      break;
    case 52:
      append(c, p, static_cast<size_t>(a[3] * a[4] * texelBytes(a[2])));
      break;
    case 50:
      append(c, p, static_cast<size_t>(a[0]) * 4);
      break;
    default:
      break;
  }
}

// Snapshots of the arrays a draw reads (vertices 0 to top), logged before the draw.
void snapshotArrays(int64_t top) {
  auto take = [&](int slot, const ClientArray& a, int unit) {
    if (!a.enabled || a.pointer == nullptr) return;
    LoggedCall c{kArraySnapshot + slot, {a.size, a.type, a.stride, unit}, {}};
    const int64_t element = (slot == 22 ? 3 : a.size) * typeBytes(a.type);
    const int64_t stride = a.stride != 0 ? a.stride : element;
    append(c, a.pointer, static_cast<size_t>((top + 1) * stride));
    current->calls.push_back(std::move(c));
  };
  take(13, client.vertex, 0);
  take(22, client.normal, 0);
  take(49, client.colour, 0);
  take(20, client.texCoord[0], 0);
  take(20, client.texCoord[1], 1);
}

ClientArray* arrayOf(int64_t name) {
  switch (name) {
    case GL_VERTEX_ARRAY: return &client.vertex;
    case GL_NORMAL_ARRAY: return &client.normal;
    case GL_COLOR_ARRAY: return &client.colour;
    case GL_TEXTURE_COORD_ARRAY: return &client.texCoord[client.unit & 1];
    default: return nullptr;
  }
}

// Client state the snapshots need, followed from the calls.
void followClient(int slot, const std::vector<int64_t>& a, const void* const* pointers) {
  switch (slot) {
    case 5: client.unit = static_cast<int>(a[0] - GL_TEXTURE0); break;
    case 41: if (ClientArray* c = arrayOf(a[0])) c->enabled = true; break;
    case 16: if (ClientArray* c = arrayOf(a[0])) c->enabled = false; break;
    case 13: client.vertex = {a[0], a[1], a[2], pointers[3], client.vertex.enabled}; break;
    case 49: client.colour = {a[0], a[1], a[2], pointers[3], client.colour.enabled}; break;
    case 20: {
      ClientArray& t = client.texCoord[client.unit & 1];
      t = {a[0], a[1], a[2], pointers[3], t.enabled};
      break;
    }
    case 22: client.normal = {3, a[0], a[1], pointers[2], client.normal.enabled}; break;
    default: break;
  }
}

template <int Slot, class F>
struct Tap;
template <int Slot, class R, class... A>
struct Tap<Slot, R (*)(A...)> {
  static R call(A... a) {
    GLLog* log = current;
    using Fn = R (*)(A...);
    const Fn forward = reinterpret_cast<const Fn*>(&renderer)[Slot];
    if (log == nullptr) return forward(a...);
    std::vector<int64_t> args{word(a)...};
    const void* pointers[sizeof...(A) + 1] = {};
    size_t i = 0;
    ((pointers[i++] = [](auto v) -> const void* {
        if constexpr (std::is_pointer_v<decltype(v)>) {
          return v;
        } else {
          return nullptr;
        }
      }(a)),
     ...);
    // The pointer argument of each data-carrying call, wherever it stands.
    const void* data = nullptr;
    for (const void* p : pointers) data = data == nullptr ? p : data;
    followClient(Slot, args, pointers);
    if (Slot == 51 && args[2] == GL_UNSIGNED_SHORT) {
      const auto* indices = static_cast<const uint16_t*>(data);
      int64_t top = -1;
      for (int64_t k = 0; k < args[1]; ++k) top = std::max<int64_t>(top, indices[k]);
      snapshotArrays(top);
    }
    if (Slot == 31) snapshotArrays(args[1] + args[2] - 1);
    LoggedCall c{Slot, args, {}};
    const void* only[1] = {data};
    captureData(Slot, c, args, only);
    if (Slot == 51) append(c, data, static_cast<size_t>(args[1]) * 2);
    if constexpr (std::is_void_v<R>) {
      if (log->forward) forward(a...);
      if (Slot == 27) append(c, data, static_cast<size_t>(args[0]) * 4);  // the names made
      log->calls.push_back(std::move(c));
    } else {
      R r = log->forward ? forward(a...) : R();
      log->calls.push_back(std::move(c));
      return r;
    }
  }
};

const char* const kSlotNames[57] = {
#define VORN_NAME(n) #n,
    VORN_GL_SLOTS(VORN_NAME)
#undef VORN_NAME
};

}  // namespace

const char* glSlotName(int slot) {
  // Slot 12 has no function: the names above skip it.
  if (slot == 12) return "unused12";
  if (slot < 0 || slot > 56) return "?";
  return kSlotNames[slot < 12 ? slot : slot - 1];
}

GLLog::GLLog(bool forwardCalls) : forward(forwardCalls) {
  renderer = m3g_rendererFunctions();
  client = ClientState{};
  GLDispatchTable& t = m3g_glTable();
#define VORN_TAP(n) t.n = Tap<static_cast<int>(offsetof(GLDispatchTable, n) / sizeof(void*)), decltype(t.n)>::call;
  VORN_GL_SLOTS(VORN_TAP)
#undef VORN_TAP
  m3g_installGLStateCache();
  current = this;
}

GLLog::~GLLog() {
  current = nullptr;
  m3g_loadGLFunctions();
}

GLLog* GLLog::active() { return current; }

int GLLog::count(const std::string& name) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const LoggedCall& c) {
    return c.slot < kArraySnapshot && name == c.name();
  }));
}

std::vector<LoggedCall> GLLog::named(const std::string& name) const {
  std::vector<LoggedCall> out;
  for (const LoggedCall& c : calls)
    if (c.slot < kArraySnapshot && name == c.name()) out.push_back(c);
  return out;
}

bool GLLog::save(const std::string& path, int width, int height, bool alpha) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const int32_t header[3] = {width, height, alpha ? 1 : 0};
  std::fwrite(header, sizeof header, 1, f);
  for (const LoggedCall& c : calls) {
    const int32_t head[3] = {c.slot, static_cast<int32_t>(c.args.size()), static_cast<int32_t>(c.data.size())};
    std::fwrite(head, sizeof head, 1, f);
    if (!c.args.empty()) std::fwrite(c.args.data(), sizeof(int64_t), c.args.size(), f);
    if (!c.data.empty()) std::fwrite(c.data.data(), 1, c.data.size(), f);
  }
  return std::fclose(f) == 0;
}

}  // namespace vorn::m3g::testing
