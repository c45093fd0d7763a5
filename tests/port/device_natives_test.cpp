// The natives of the locale, the device, compression, platform requests and the application
// manager over the product image: their Java arguments and results, the exceptions they throw,
// the events they post as Java sees them, and the zip stream classes run by the engine.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "kernel/engine.h"
#include "kernel/heap.h"
#include "kernel/java_throw.h"
#include "kernel/kni.h"
#include "kernel/native_call_state.h"
#include "kernel/native_wait.h"
#include "kernel/run_glue.h"
#include "kernel/runtime_types.h"
#include "kernel/strings.h"
#include "kernel/vorn_upcall.h"
#include "port/jpl_ams.h"
#include "port/jpl_ams_upcallevent.h"
#include "port/jpl_nativeui_queue.h"
#include "port/jpl_platform_request.h"
#include "port/jpl_zip.h"
#include "port/vorn_os_locale.h"
#include "port/vorn_properties.h"
#include "port/wince_utils.h"
#include "tests/kernel/engine_fixture.h"
#include "tests/port/main_window_thread.h"
#include "tests/support/temp_device_root.h"
#include "wince_hardware_testing.h"
#include "wince_testing.h"
#include "wince_ui_testing.h"

namespace vorn {
namespace {

using Bytes = std::vector<uint8_t>;

// Tests a set of native functions of a Java VM port against a running engine: locale strings,
// device state, the clipboard, CRC-32, the inflate and deflate natives with the Java zip stream
// classes built on them, platform requests, and application-manager natives and the events they
// queue. Each test runs twice, once with the fixture parameter false ("Normal") and once true
// ("Debug"), which is passed to startVmWithRuntimeTypes. Hardware, registry and locale fakes are
// reset before the VM starts, and zip streams, event queues and fakes are reset after it stops.
// Objects a test makes sit in rooted slots, so the collector may move them while the test still
// reads them through those slots. Zip results are checked against zlib's own output, and thrown
// Java exceptions are checked by class name.
constexpr const char* kInflater = "com/vorn/zip/InflaterInputStream";
constexpr const char* kDeflater = "com/vorn/zip/DeflaterOutputStream";
constexpr int kNoThrow = -1;

// The class is reached through the object's descriptor, not stored in the header itself.
const ClassObject* classOf(const ObjectHeader* object) { return object->descriptor->classObject; }

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A null string becomes the text "<null>", so a missing result shows up in a failed comparison
// instead of crashing; otherwise exactly `count` UTF-16 units are copied.
std::u16string textOf(const void* object) {
  const auto* s = static_cast<const StringObject*>(object);
  return s == nullptr ? u"<null>" : std::u16string(s->chars(), static_cast<size_t>(s->count));
}

// A method of the class by name and argument words (the receiver counted).
const MethodCode* methodOf(const char* className, const char* name, int argWords) {
  const ClassObject* cls = imageClass(className);
  const uint16_t id = imageNames().methods.lookupCString(name);
  // A linear scan matching both the interned name id and the word count, so overloads such as the
  // two InflaterInputStream constructors are told apart. A missing class skips the loop and falls
  // through to the failure below, returning nullptr.
  for (uint32_t i = 0; cls != nullptr && i < cls->methodCount; ++i) {
    const MethodRecord& m = cls->methods()[i];
    if (m.nameId == id && m.code->argWords == argWords) return m.code;
  }
  ADD_FAILURE() << "no method " << className << "." << name << " with " << argWords << " words";
  return nullptr;
}

// Raw deflate data of the bytes, made by zlib itself with the natives' parameters.
Bytes zlibDeflate(const Bytes& in) {
  z_stream z{};
  // Negative window bits ask zlib for raw deflate data with no header or trailer, which is the
  // form compared byte for byte with the deflater native's output.
  EXPECT_EQ(deflateInit2(&z, 3, Z_DEFLATED, -14, 7, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound is zlib's worst-case size for this input, and the spare bytes let a single
  // Z_FINISH call end the stream.
  Bytes out(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

Bytes zlibInflate(const Bytes& in) {
  z_stream z{};
  // -15 is raw inflate with the largest window, so it also reads data made with the smaller window
  // used above.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  // One 64 KiB buffer and one Z_FINISH call: any input that expands past it would fail the
  // Z_STREAM_END check instead of being read in parts. The sample text is about 7.5 KB.
  Bytes out(1 << 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Text that compresses, but not to nothing.
Bytes sampleText() {
  std::string s;
  // The multiply-and-modulo scatters the numbers, for example i = 1 gives 919 and i = 2 gives
  // 15838 % 1000 = 838, so the fixed phrase repeats while the numbers vary.
  for (int i = 0; i < 300; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the sample;\n";
  return bytesOf(s);
}

class Natives : public ::testing::TestWithParam<bool> {
 protected:
  // The fakes are reset before the VM starts so the boot initialisers see a fresh device, registry
  // and locale; the root scope is made last because it needs a running VM.
  void SetUp() override {
    wince::resetHardware();
    WinceUi_ResetMessageBoxes();
    Vorn_resetDevicesForTesting();
    Vorn_resetLocaleForTesting();
    wince::registryReset(false);
    startVmWithRuntimeTypes(GetParam());
    runBootInitialisers();
    roots_.emplace();
  }
  void TearDown() override {
    // The root scope ends while the VM still runs, and only after stopVm are the zip streams,
    // locale, devices, UI and upcall queues released.
    roots_.reset();
    stopVm();
    // The streams the test's objects held went with the heap, as at the end of a run.
    jpl_zip_cleanupAfterRun();
    Vorn_resetLocaleForTesting();
    Vorn_resetDevicesForTesting();
    jpl_nativeui_resetForTesting();
    jpl_ams_freeUpcallQueue(nullptr);
    wince::resetHardware();
  }

  // A slot that a root entry keeps (and moves) for the rest of the test.
  template <class T>
  T*& kept(T* object) {
    // A deque keeps references to earlier slots valid as new ones are added, which a vector would
    // not; the root entry holds the slot's address so the collector can update it when the object
    // moves.
    ObjectHeader*& slot = slots_.emplace_back(reinterpret_cast<ObjectHeader*>(object));
    roots_->push(&slot);
    // The caller gets a reference to the slot, not a copy of the pointer, so it always reads the
    // object's current address.
    return reinterpret_cast<T*&>(slot);
  }
  ArrayObject*& newBytes(const Bytes& bytes) {
    // The new array is rooted before its elements are filled.
    ArrayObject*& a = kept(VornKNI_NewByteArray(static_cast<int32_t>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), a->elements<uint8_t>());
    return a;
  }
  static Bytes contents(const ArrayObject* a, int32_t from = 0, int32_t count = -1) {
    const uint8_t* e = a->elements<uint8_t>() + from;
    // A negative count means from `from` to the end of the array.
    return Bytes(e, e + (count < 0 ? a->length - from : count));
  }
  StringObject*& newString(const std::u16string& text) {
    return kept(VornKNI_NewStringFromChars(text.data(), static_cast<int32_t>(text.size())));
  }
  // An object of the class without its constructor run.
  ObjectHeader*& newObject(const char* className) { return kept(heap::VornRT_newObject(imageClass(className))); }

  uint32_t field(const char* className, const char* name) {
    // The found value is used below as a byte offset into the object, for fields of Java type int
    // only.
    return VornKNI_FindField(imageClass(className), name, "I", 0);
  }
  int32_t intField(ObjectHeader* o, const char* className, const char* name) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(o) + field(className, name), 4);
    return v;
  }
  void setIntField(ObjectHeader* o, const char* className, const char* name, int32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(o) + field(className, name), &v, 4);
  }
  // A stream object holding a new native stream, as its constructor leaves it.
  ObjectHeader*& newStream(const char* className) {
    ObjectHeader*& o = newObject(className);
    // This compares pointers, not text, so callers must pass kInflater itself; any other pointer,
    // even an equal string, makes a deflating stream.
    const int32_t word = className == kInflater ? OPL_os_inflaterInit(nullptr) : OPL_os_deflaterInit(nullptr);
    EXPECT_NE(word, 0);
    setIntField(o, className, "stream", word);
    return o;
  }

  // The name of the class of what `call` throws, or "" when nothing is thrown.
  static std::string thrown(const std::function<void()>& call) {
    // Only JavaThrow is caught; any other C++ exception leaves the test. A Java exception outside
    // the listed classes gives "other".
    try {
      call();
    } catch (const JavaThrow& t) {
      const ClassObject* cls = classOf(t.exception);
      for (const char* name : {"java/lang/NullPointerException", "java/lang/IndexOutOfBoundsException",
                               "java/lang/IllegalArgumentException", "java/io/IOException", "java/io/EOFException",
                               "java/lang/ArrayIndexOutOfBoundsException"}) {
        // Classes are compared by identity, so a subclass does not match its parent here;
        // EOFException is reported as itself, not as IOException.
        if (cls == VornKNI_FindClass(name)) return name;
      }
      return "other";
    }
    return "";
  }

  uint64_t call(const char* className, const char* name, std::initializer_list<uint32_t> args) {
    // The word count, receiver included, picks the overload through methodOf.
    std::vector<uint32_t> words(args);
    return engine::callJava(methodOf(className, name, static_cast<int>(words.size())), words.data());
  }
  static uint32_t word(const void* p) { return wordFromPointer(p); }

  // Optional so the scope can be built after the VM starts and destroyed before it stops.
  std::optional<NativeRootScope> roots_;
  // Rooted slots for the test's objects; see kept.
  std::deque<ObjectHeader*> slots_;
};

// ---- Locale ----

TEST_P(Natives, LocalizedStringsDropTheStoredNul) {
  testsupport::TempDeviceRoot root;
  // Each stored entry is an id, a length and a text ending in an escaped NUL; the ids are the
  // lookups' kind times 1000 plus their id, so kind 4 and id 65 give 4065.
  root.write("Windows/vorn.exe.0409.mui",
             "VORN RESOURCE MODULE 1\n4065 5 \"Open\\0\"\n2001 4 \"Yes\\0\"\n7999 2 \"7\\0\"\n");
  Vorn_setProperty("microedition.locale", "en-GB");
  // Kinds 5 and 8 give "<unknown>" without opening the module, even for an id that exists under
  // kind 4.
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 5, 65)), u"<unknown>");
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 8, 0)), u"<unknown>");
  EXPECT_EQ(GetModuleHandleW(u"vorn.exe.0409.mui"), nullptr) << "other kinds never touch the module";
  char locale[16];
  Vorn_copyProperty("microedition.locale", locale, sizeof locale);
  // The locale property is still the one set above, since no lookup has used the module yet.
  EXPECT_STREQ(locale, "en-GB");
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 4, 65)), u"Open");
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 2, 1)), u"Yes");
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 7, 999)), u"7");
  // Kind 3 with id 1 gives 3001, which the module does not hold.
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 3, 1)), u"<unknown>") << "missing";
  // 4 x 1000 - 4066 = -66, a negative resource id, which is refused.
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 4, -4066)), u"<unknown>") << "negative id";
  // 2 x 1000 + 67601 = 69601, whose low 16 bits are 4065.
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 2, 67601)), u"<unknown>") << "no 16-bit wrap";
  // 7 x 1000 + INT_MAX passes the 32-bit range, and the lookup refuses it instead of wrapping to a
  // small id.
  EXPECT_EQ(textOf(OPL_os_getLocalizedString(nullptr, 7, INT_MAX)), u"<unknown>") << "no 32-bit overflow";
  Vorn_copyProperty("microedition.locale", locale, sizeof locale);
  // After lookups through the module the property reads en-US instead of the en-GB set at the
  // start.
  EXPECT_STREQ(locale, "en-US");
}

// ---- Device ----

TEST_P(Natives, UnsupportedDevicesThrowIllegalArgument) {
  // The same calls with kDeviceBacklight throw nothing, so the exception comes from the device id,
  // not from the call.
  EXPECT_EQ(thrown([] { OPL_os_deviceSetState(nullptr, 2, 1); }), "java/lang/IllegalArgumentException");
  EXPECT_EQ(thrown([] { OPL_os_deviceActivate(nullptr, 0, 100); }), "java/lang/IllegalArgumentException");
  EXPECT_EQ(thrown([] { OPL_os_deviceUnsupported(nullptr, 1); }), "java/lang/IllegalArgumentException");
  EXPECT_EQ(thrown([] { OPL_os_deviceSetState(nullptr, kDeviceBacklight, 1); }), "");
}

TEST_P(Natives, ClipboardReadingEmptiesIt) {
  // An empty clipboard gives null, not an empty array.
  EXPECT_EQ(OPL_os_clipboardGet(nullptr), nullptr);
  const Bytes ten = bytesOf("0123456789");
  EXPECT_EQ(OPL_os_clipboardSet(nullptr, newBytes(ten)), 1);
  ArrayObject*& got = kept(OPL_os_clipboardGet(nullptr));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(contents(got), ten);
  EXPECT_EQ(OPL_os_clipboardGet(nullptr), nullptr) << "a get empties it";
  // Larger than the static buffer, then small: the heap block is released (the leak check at exit
  // would report it otherwise), and the contents are the latest.
  const Bytes big(5000, 0x5A);
  EXPECT_EQ(OPL_os_clipboardSet(nullptr, newBytes(big)), 1);
  EXPECT_EQ(OPL_os_clipboardSet(nullptr, newBytes(ten)), 1);
  EXPECT_EQ(contents(kept(OPL_os_clipboardGet(nullptr))), ten);
  EXPECT_EQ(OPL_os_clipboardSet(nullptr, newBytes(big)), 1);
  EXPECT_EQ(contents(kept(OPL_os_clipboardGet(nullptr))), big);
  // From here on every heap block request fails, so only contents that fit the static buffer can
  // be stored.
  Vorn_setClipboardAllocatorForTesting([](size_t) -> void* { return nullptr; });
  EXPECT_EQ(OPL_os_clipboardSet(nullptr, newBytes(ten)), 1);
  // The failed set also drops the ten bytes stored just before, as the next get shows.
  EXPECT_EQ(OPL_os_clipboardSet(nullptr, newBytes(big)), 0) << "no heap block";
  EXPECT_EQ(OPL_os_clipboardGet(nullptr), nullptr) << "empty afterwards";
  EXPECT_EQ(thrown([] { OPL_os_clipboardSet(nullptr, nullptr); }), "java/lang/NullPointerException");
}

// ---- CRC-32 ----

TEST_P(Natives, Crc32OfSlicesAndTheirChecks) {
  ArrayObject*& abc = newBytes(bytesOf("abc"));
  // The well-known CRC-32 check value of "abc".
  EXPECT_EQ(static_cast<uint32_t>(OPL_os_crc32(nullptr, abc, 0, 3)), 0x352441C2u);
  EXPECT_EQ(static_cast<uint32_t>(OPL_os_crc32(nullptr, abc, 1, 2)), crc32(0, reinterpret_cast<const Bytef*>("bc"), 2));
  // An empty slice at the very end of the array is allowed and gives the CRC of nothing, 0.
  EXPECT_EQ(OPL_os_crc32(nullptr, abc, 3, 0), 0);
  const struct {
    int32_t offset;
    int32_t length;
  } bad[] = {{2, 2}, {-1, 1}, {0, -1}, {4, 0}, {0, 4}, {INT_MAX, 1}, {1, INT_MAX}, {INT_MIN, 0}, {INT_MAX, INT_MAX}};
  for (const auto& b : bad) {
    EXPECT_EQ(thrown([&] { OPL_os_crc32(nullptr, abc, b.offset, b.length); }), "java/lang/IndexOutOfBoundsException")
        << b.offset << "+" << b.length;
  }
  EXPECT_EQ(thrown([] { OPL_os_crc32(nullptr, nullptr, 0, 0); }), "java/lang/NullPointerException");
}

// ---- Inflate and deflate natives ----

TEST_P(Natives, DeflateThenRawInflateRoundTrips) {
  ObjectHeader*& deflater = newStream(kDeflater);
  ObjectHeader*& inflater = newStream(kInflater);
  // Each init makes one live native stream; the count returns to 0 at the end of the test.
  EXPECT_EQ(Vorn_liveZipStreams(), 2);
  ArrayObject*& abc = newBytes(bytesOf("abc"));
  ArrayObject*& packed = newBytes(Bytes(64));
  const int32_t d = intField(deflater, kDeflater, "stream");
  // The arguments are the receiver, its stream word, the input slice, the output slice and a zlib
  // flush mode; 1 means the stream has ended, and the counts of bytes taken and written go into
  // the receiver's consumed and produced fields.
  EXPECT_EQ(OPL_os_deflate(deflater, d, abc, 0, 3, packed, 0, 64, Z_FINISH), 1);
  EXPECT_EQ(intField(deflater, kDeflater, "consumed"), 3);
  const int32_t packedLength = intField(deflater, kDeflater, "produced");
  EXPECT_EQ(contents(packed, 0, packedLength), zlibDeflate(bytesOf("abc"))) << "zlib's own bytes";

  ArrayObject*& out = newBytes(Bytes(16));
  const int32_t i = intField(inflater, kInflater, "stream");
  EXPECT_EQ(OPL_os_inflate(inflater, i, packed, 0, packedLength, out, 0, 16), 1);
  EXPECT_EQ(intField(inflater, kInflater, "consumed"), packedLength);
  EXPECT_EQ(intField(inflater, kInflater, "produced"), 3);
  EXPECT_EQ(contents(out, 0, 3), bytesOf("abc"));

  EXPECT_EQ(OPL_os_deflaterEnd(deflater, d), 0);
  EXPECT_EQ(OPL_os_inflaterEnd(inflater, i), 0);
  // Ending the stream writes 0 into the receiver's stream field, so a later end or finalizer finds
  // nothing to free.
  EXPECT_EQ(intField(inflater, kInflater, "stream"), 0) << "the end clears the field";
  EXPECT_EQ(OPL_os_inflaterEnd(inflater, i), -1) << "a second end does nothing";
  EXPECT_EQ(OPL_os_deflaterEnd(deflater, d), -1);
  // The finalizers run on already ended streams, and the live count of 0 shows nothing was freed
  // twice.
  OPL_os_inflaterFinalize(inflater);
  OPL_os_deflaterFinalize(deflater);
  EXPECT_EQ(Vorn_liveZipStreams(), 0);
}

TEST_P(Natives, OneByteBuffersBothWays) {
  const Bytes text = sampleText();
  // Deflate one input byte at a time into one output byte at a time.
  ObjectHeader*& deflater = newStream(kDeflater);
  const int32_t d = intField(deflater, kDeflater, "stream");
  ArrayObject*& input = newBytes(text);
  ArrayObject*& one = newBytes(Bytes(1));
  Bytes packed;
  int32_t at = 0;
  int32_t result = 0;
  // The step limit stops a stream that never ends from looping forever. Input goes one byte per
  // call with Z_NO_FLUSH; once it runs out, zero-length calls with Z_FINISH drain what zlib still
  // holds until the result is 1.
  for (int steps = 0; steps < 1000000 && result != 1; ++steps) {
    const bool more = at < static_cast<int32_t>(text.size());
    result = OPL_os_deflate(deflater, d, input, at, more ? 1 : 0, one, 0, 1, more ? Z_NO_FLUSH : Z_FINISH);
    ASSERT_GE(result, 0);
    // Only what the native reports as consumed advances the input, since a call may take no byte
    // when the output byte is full.
    at += intField(deflater, kDeflater, "consumed");
    if (intField(deflater, kDeflater, "produced") == 1) packed.push_back(one->elements<uint8_t>()[0]);
  }
  ASSERT_EQ(result, 1);
  EXPECT_EQ(zlibInflate(packed), text);

  // Inflate zlib's deflate data one byte in and one byte out at a time.
  const Bytes reference = zlibDeflate(text);
  ObjectHeader*& inflater = newStream(kInflater);
  const int32_t s = intField(inflater, kInflater, "stream");
  ArrayObject*& source = newBytes(reference);
  Bytes unpacked;
  at = 0;
  result = 0;
  // Here 0 means more to do, 1 the end of the deflate data and -1 an error, and either of the last
  // two stops the loop. After the input runs out, zero-length calls still drain output.
  for (int steps = 0; steps < 1000000 && result == 0; ++steps) {
    const int32_t left = static_cast<int32_t>(reference.size()) - at;
    result = OPL_os_inflate(inflater, s, source, at, left > 0 ? 1 : 0, one, 0, 1);
    at += intField(inflater, kInflater, "consumed");
    if (intField(inflater, kInflater, "produced") == 1) unpacked.push_back(one->elements<uint8_t>()[0]);
  }
  EXPECT_EQ(result, 1);
  // The end is found exactly at the last input byte, with nothing left unread.
  EXPECT_EQ(at, static_cast<int32_t>(reference.size()));
  EXPECT_EQ(unpacked, text);
}

TEST_P(Natives, CorruptInputAndForeignStreamsGiveMinusOne) {
  ObjectHeader*& inflater = newStream(kInflater);
  const int32_t s = intField(inflater, kInflater, "stream");
  ArrayObject*& out = newBytes(Bytes(16));
  ArrayObject*& corrupt = newBytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF});  // block type 3 does not exist
  EXPECT_EQ(OPL_os_inflate(inflater, s, corrupt, 0, 4, out, 0, 16), -1);

  // A second inflater and a deflater supply stream words that are valid but belong to other
  // objects.
  ObjectHeader*& other = newStream(kInflater);
  const int32_t o = intField(other, kInflater, "stream");
  ObjectHeader*& deflater = newStream(kDeflater);
  const int32_t d = intField(deflater, kDeflater, "stream");
  // A marker value that a call writing its counts would overwrite.
  setIntField(inflater, kInflater, "consumed", -7);
  // Not the receiver's stream, an address inside it, a deflating stream under an inflating field.
  EXPECT_EQ(OPL_os_inflate(inflater, o, corrupt, 0, 4, out, 0, 16), -1);
  EXPECT_EQ(OPL_os_inflate(inflater, s + 16, corrupt, 0, 4, out, 0, 16), -1);
  EXPECT_EQ(OPL_os_inflate(inflater, 0, corrupt, 0, 4, out, 0, 16), -1);
  // The other inflater's field now matches the word passed, so the refusal below comes from the
  // stream's kind, not from a field mismatch.
  setIntField(other, kInflater, "stream", d);
  EXPECT_EQ(OPL_os_inflate(other, d, corrupt, 0, 4, out, 0, 16), -1);
  EXPECT_EQ(OPL_os_inflaterEnd(other, d), -1) << "a deflating stream is not ended as an inflating one";
  EXPECT_EQ(OPL_os_deflaterEnd(deflater, o), -1);
  EXPECT_EQ(intField(inflater, kInflater, "consumed"), -7) << "refused calls write no counts";
  // The inflater gets its own stream back; the refused calls freed nothing, so all three streams
  // are still live.
  setIntField(other, kInflater, "stream", o);
  EXPECT_EQ(Vorn_liveZipStreams(), 3);
}

TEST_P(Natives, SlicesAreCheckedBeforeZlibSeesThem) {
  ObjectHeader*& inflater = newStream(kInflater);
  ObjectHeader*& deflater = newStream(kDeflater);
  const int32_t s = intField(inflater, kInflater, "stream");
  const int32_t d = intField(deflater, kDeflater, "stream");
  ArrayObject*& in = newBytes(Bytes(8));
  ArrayObject*& out = newBytes(Bytes(8));
  const struct {
    int32_t offset;
    int32_t length;
  } bad[] = {{-1, 1}, {0, -1}, {9, 0}, {0, 9}, {8, 1}, {1, INT_MAX}, {INT_MAX, 1}, {INT_MIN, 8}, {INT_MAX, INT_MAX}};
  for (const auto& b : bad) {
    SCOPED_TRACE(testing::Message() << b.offset << "+" << b.length);
    // Each slice is checked for both natives, on the input side with an empty output slice and on
    // the output side with an empty input slice, before zlib is called.
    EXPECT_EQ(thrown([&] { OPL_os_inflate(inflater, s, in, b.offset, b.length, out, 0, 8); }),
              "java/lang/IndexOutOfBoundsException");
    EXPECT_EQ(thrown([&] { OPL_os_inflate(inflater, s, in, 0, 0, out, b.offset, b.length); }),
              "java/lang/IndexOutOfBoundsException");
    // The last argument 0 is zlib's Z_NO_FLUSH.
    EXPECT_EQ(thrown([&] { OPL_os_deflate(deflater, d, in, b.offset, b.length, out, 0, 8, 0); }),
              "java/lang/IndexOutOfBoundsException");
    EXPECT_EQ(thrown([&] { OPL_os_deflate(deflater, d, in, 0, 0, out, b.offset, b.length, 0); }),
              "java/lang/IndexOutOfBoundsException");
  }
  EXPECT_EQ(thrown([&] { OPL_os_inflate(inflater, s, nullptr, 0, 0, out, 0, 8); }), "java/lang/NullPointerException");
  EXPECT_EQ(thrown([&] { OPL_os_deflate(deflater, d, in, 0, 0, nullptr, 0, 0, 0); }), "java/lang/NullPointerException");
  // Offset 8 with length 0 is inside an 8-byte array; the call returns 0 for a stream not yet
  // ended.
  EXPECT_EQ(OPL_os_inflate(inflater, s, in, 8, 0, out, 8, 0), 0) << "empty slices at the end are fine";
}

// ---- The stream classes in the engine ----

TEST_P(Natives, StreamClassesRoundTripThroughOneByteBuffers) {
  const Bytes text = sampleText();
  ObjectHeader*& sink = newObject("java/io/ByteArrayOutputStream");
  // Java constructors and methods run in the engine; "<init>" is the constructor's method name.
  call("java/io/ByteArrayOutputStream", "<init>", {word(sink)});
  ObjectHeader*& deflating = newObject(kDeflater);
  // The constructor takes the receiver, the sink and one more int word.
  call(kDeflater, "<init>", {word(deflating), word(sink), 1});
  ArrayObject*& data = newBytes(text);
  call(kDeflater, "write", {word(deflating), word(data), 0, static_cast<uint32_t>(text.size())});
  call(kDeflater, "close", {word(deflating)});
  // close ends the native stream and clears the field.
  EXPECT_EQ(intField(deflating, kDeflater, "stream"), 0);
  ArrayObject*& packed = kept(
      pointerFromWord<ArrayObject>(static_cast<uint32_t>(call("java/io/ByteArrayOutputStream", "toByteArray", {word(sink)}))));
  EXPECT_EQ(zlibInflate(contents(packed)), text);

  ObjectHeader*& source = newObject("java/io/ByteArrayInputStream");
  call("java/io/ByteArrayInputStream", "<init>", {word(source), word(packed)});
  ObjectHeader*& inflating = newObject(kInflater);
  call(kInflater, "<init>", {word(inflating), word(source), 1});
  ArrayObject*& one = newBytes(Bytes(1));
  Bytes unpacked;
  for (;;) {
    const auto n = static_cast<int32_t>(call(kInflater, "read", {word(inflating), word(one), 0, 1}));
    // A negative count from read marks the end of the data.
    if (n < 0) break;
    ASSERT_EQ(n, 1);
    unpacked.push_back(one->elements<uint8_t>()[0]);
  }
  EXPECT_EQ(unpacked, text);
  call(kInflater, "close", {word(inflating)});
  // Every stream the Java classes made was freed by close, not left to finalizers.
  EXPECT_EQ(Vorn_liveZipStreams(), 0);
}

TEST_P(Natives, StreamClassesReportCorruptAndCutData) {
  // Valid raw deflate data of the sample; half of it is cut off below.
  Bytes packed = zlibDeflate(sampleText());
  const struct {
    Bytes data;
    const char* exception;
  } cases[] = {
      {Bytes{0xFF, 0xFF, 0xFF}, "java/io/IOException"},
      {Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)), "java/io/EOFException"},
  };
  for (const auto& c : cases) {
    ObjectHeader*& source = newObject("java/io/ByteArrayInputStream");
    call("java/io/ByteArrayInputStream", "<init>", {word(source), word(newBytes(c.data))});
    ObjectHeader*& inflating = newObject(kInflater);
    // This constructor takes only the receiver and the source, unlike the one above with a third
    // word.
    call(kInflater, "<init>", {word(inflating), word(source)});
    ArrayObject*& buffer = newBytes(Bytes(100000));
    // A hundred reads of 100000 bytes are more than enough for the whole sample, so the loop must
    // end by an exception; if none comes, the empty name fails the check.
    EXPECT_EQ(thrown([&] {
                for (int k = 0; k < 100; ++k) call(kInflater, "read", {word(inflating), word(buffer), 0, 100000});
              }),
              c.exception);
  }
}

TEST_P(Natives, TheFinalizerFreesOnlyAStreamNeverEnded) {
  {
    // Both kept only while they are made.
    NativeRootScope scope;
    ObjectHeader* dropped = heap::VornRT_newObject(imageClass(kInflater));
    scope.push(&dropped);
    // The stream is left for the finalizer, never ended.
    setIntField(dropped, kInflater, "stream", OPL_os_inflaterInit(nullptr));
    ObjectHeader* ended = heap::VornRT_newObject(imageClass(kDeflater));
    const int32_t d = OPL_os_deflaterInit(nullptr);
    setIntField(ended, kDeflater, "stream", d);
    // Ended at once, so only the dropped inflater's stream stays live after the scope.
    EXPECT_EQ(OPL_os_deflaterEnd(ended, d), 0);
  }
  EXPECT_EQ(Vorn_liveZipStreams(), 1);
  // Neither object is rooted now, so the collection finds both unreachable and runs their
  // finalizers.
  VornKNI_CollectGarbage(0);
  EXPECT_EQ(Vorn_liveZipStreams(), 0) << "the unreachable inflater's stream went with it, the ended one was not freed twice";
}

// ---- Platform requests ----

TEST_P(Natives, PlatformRequestsOnlyForTelAndWebUrls) {
  StringObject*& mail = newString(u"mailto:a@b");
  StringObject*& web = newString(u"http://a/");
  StringObject*& tel = newString(u"tel:123");
  // Kind 10 with a web URL and no main window yet gives 0.
  EXPECT_EQ(OPL_os_platformRequest(nullptr, 10, 0, web), 0) << "no main window: the copy is freed, not leaked";
  porttest::MainWindowThread ui;
  // Only kind 10 is acted on, only for tel and web URLs, and a null URL gives 0 instead of a
  // NullPointerException.
  EXPECT_EQ(OPL_os_platformRequest(nullptr, 10, 0, mail), 0);
  EXPECT_EQ(OPL_os_platformRequest(nullptr, 11, 0, web), 0);
  EXPECT_EQ(OPL_os_platformRequest(nullptr, 10, 0, nullptr), 0);
  // sync waits for the window thread, so anything posted would have been handled by now.
  ui.sync();
  EXPECT_EQ(WinceUi_LastMessageBox().count, 0) << "nothing was posted";
  EXPECT_EQ(OPL_os_platformRequest(nullptr, 10, 0, web), kPlatformRequestHandled);
  ui.sync();
  EXPECT_EQ(WinceUi_LastMessageBox().count, 1) << "one 0x466, one prompt";
  EXPECT_EQ(WinceUi_LastMessageBox().text, u"http://a/");
  EXPECT_EQ(OPL_os_platformRequest(nullptr, 10, 0, tel), kPlatformRequestHandled);
  ui.sync();
  ASSERT_EQ(wince::phoneCalls().size(), 1u);
  // The number is the URL with its tel: prefix removed.
  EXPECT_EQ(wince::phoneCalls()[0].number, u"123");
}

// ---- The application manager ----

std::vector<std::tuple<int32_t, std::u16string, int32_t, int32_t, int32_t>> g_entries;
// The recording sink stores the last counts and every entry, and accepts an entry only when its
// index is below 5.
std::vector<int32_t> g_counts;
const LauncherMenuSink kRecordingSink = {
    [](int32_t total, int32_t first, int32_t second) { g_counts = {total, first, second}; },
    [](int32_t index, const char16_t* label, int32_t priority, int32_t menu, int32_t separator) -> int32_t {
      g_entries.emplace_back(index, label, priority, menu, separator);
      return index < 5 ? 1 : 0;
    }};

TEST_P(Natives, LauncherMenuNativesPassOnToTheCommandManager) {
  g_entries.clear();
  g_counts.clear();
  // Without a sink the entry native gives 0 and records nothing.
  EXPECT_EQ(Manager_setLauncherMenuEntry(nullptr, 0, newString(u"Run"), 1, 0, 1), 0) << "no command manager yet";
  jpl_ams_setLauncherMenuSink(&kRecordingSink);
  Manager_setLauncherMenuCounts(nullptr, 7, 2, 3);
  EXPECT_EQ(g_counts, std::vector<int32_t>({7, 2, 3}));
  EXPECT_EQ(Manager_setLauncherMenuEntry(nullptr, 1, newString(u"Run"), 666666, 2, 1), 1);
  // Index 6 is refused by the sink, yet the entry is still passed on, with its 300-unit label
  // shortened.
  EXPECT_EQ(Manager_setLauncherMenuEntry(nullptr, 6, newString(std::u16string(300, u'L')), 1, 0, 0), 0);
  ASSERT_EQ(g_entries.size(), 2u);
  EXPECT_EQ(g_entries[0], std::make_tuple(1, std::u16string(u"Run"), 666666, 2, 1));
  EXPECT_EQ(std::get<1>(g_entries[1]), std::u16string(259, u'L')) << "cut to 259 units";
  EXPECT_EQ(thrown([] { Manager_setLauncherMenuEntry(nullptr, 0, nullptr, 0, 0, 0); }),
            "java/lang/NullPointerException");
  // The sink is cleared so later tests start with no command manager.
  jpl_ams_setLauncherMenuSink(nullptr);
}

TEST_P(Natives, BrowserDownloadUrlFromTheRegistry) {
  // With no registry value there is no URL.
  EXPECT_EQ(Installer_getBrowserDownloadUrl(nullptr), nullptr);
  wince::registryLoadSeedText("[HKLM\\SOFTWARE\\Opera\\Downloads\\URL]\n@=\"\"\n");
  // An empty value is treated as no URL, not as an empty string.
  EXPECT_EQ(Installer_getBrowserDownloadUrl(nullptr), nullptr) << "empty";
  wince::registryLoadSeedText("[HKLM\\SOFTWARE\\Opera\\Downloads\\URL]\n@=\"http://x/y.jad\"\n");
  EXPECT_EQ(textOf(Installer_getBrowserDownloadUrl(nullptr)), u"http://x/y.jad");
}

TEST_P(Natives, InstallablesAsAString) {
  // The fake finds one entry named SD from its first lookup, and a.jad only for the pattern
  // Temp\*; its next-entry calls always report no more.
  static const AmsFindOps ops = {
      [](AmsFindEntry* e) -> void* {
        *e = {0x110, u"SD"};
        return e;
      },
      [](void*, AmsFindEntry*) { return false; },
      [](const char16_t* pattern, AmsFindEntry* e) -> void* {
        if (std::u16string(pattern) != u"Temp\\*") return nullptr;
        *e = {0, u"a.jad"};
        return e;
      },
      [](void*, AmsFindEntry*) { return false; },
      [](void*) {}};
  jpl_ams_setFindOps(&ops);
  // The backslash becomes a slash, and each installable ends with a semicolon.
  EXPECT_EQ(textOf(Installer_findInstallables(nullptr)), u"Temp/a.jad;");
  jpl_ams_setFindOps(nullptr);
  EXPECT_EQ(textOf(Installer_findInstallables(nullptr)), u"") << "no card, and Temp as the stand-in has it: empty";
}

// The next event of the queue as Java receives it.
struct Event {
  int32_t target;
  int32_t type;
  int32_t subCode;
  // An int array shows only its first element, so one-element arrays are what is expected.
  std::vector<std::u16string> texts;  // "i" arguments as their decimal value
};
Event nextEvent(UpcallQueue* queue) {
  UpcallRecord record{};
  // Each call takes one event from the queue and fails the test if none is there.
  EXPECT_EQ(Vorn_decodeEvent(queue, &record), 1);
  Event e{record.target, record.type, record.subCode, {}};
  const auto describe = [](ObjectHeader* o) -> std::u16string {
    const ClassObject* cls = classOf(o);
    if (cls == kernelClasses().intArray) {
      const auto* a = reinterpret_cast<const ArrayObject*>(o);
      std::string s = std::to_string(a->elements<int32_t>()[0]);
      return std::u16string(s.begin(), s.end());
    }
    return textOf(o);
  };
  // An object array is spread into one text per element; any other single object is described
  // directly.
  if (record.arguments != nullptr && classOf(record.arguments) == kernelClasses().objectArray) {
    const auto* a = reinterpret_cast<const ArrayObject*>(record.arguments);
    for (int32_t i = 0; i < a->length; ++i) e.texts.push_back(describe(a->elements<ObjectRef>()[i]));
  } else if (record.arguments != nullptr) {
    e.texts.push_back(describe(record.arguments));
  }
  return e;
}

TEST_P(Natives, InstallRequestsAsJavaReceivesThem) {
  // Before a queue exists a request is dropped, not kept for later.
  jpl_ams_postInstallRequest("http://x/a.JAD");  // no queue: dropped
  ASSERT_EQ(jpl_ams_createUpcallQueue(nullptr), 1);
  UpcallQueue* q = jpl_ams_getUpcallQueue();
  jpl_ams_postInstallRequest("http://x/a.JAD");
  jpl_ams_postInstallRequest("http://x/a.jar?x=1");
  jpl_ams_postInstallRequest("http://x/\xC3\xA9.jad");
  jpl_ams_postInstallRequest("jad");
  jpl_ams_postInstallRequest(nullptr);
  // The run state goes through the same queue with sub-code 5, after the install requests.
  EXPECT_EQ(jpl_ams_postRunState(3), 1);
  const struct {
    int32_t subCode;
    // Each URL lands in the first text when it ends in .jad, in any case, and in the second
    // otherwise; "jad" with no dot counts as the second kind.
    std::vector<std::u16string> texts;
  } expected[] = {
      {2, {u"http://x/a.JAD", u""}},
      {2, {u"", u"http://x/a.jar?x=1"}},
      {2, {u"http://x/\u00e9.jad", u""}},
      {2, {u"", u"jad"}},
      {5, {u"3"}},
  };
  for (const auto& x : expected) {
    const Event e = nextEvent(q);
    EXPECT_EQ(e.target, -1);
    EXPECT_EQ(e.type, 210);
    EXPECT_EQ(e.subCode, x.subCode);
    EXPECT_EQ(e.texts, x.texts);
  }
  // The null request posted nothing, since exactly five events were read and none remain.
  EXPECT_EQ(Vorn_eventsPending(), 0);
}

// A run-state request (from the UI thread's pause and resume, or the VM thread) reaches the
// application manager's queue while it exists, and is dropped, not posted into freed memory, after
// the queue is freed.
TEST_P(Natives, RunStateRequestsReachTheApplicationManagersQueueWhileItExists) {
  ObjectHeader*& event = newObject("com/vorn/kernel/NativeEvent");
  // The kernel event receives the run state whether or not the application manager's queue exists.
  Vorn_setRunStateEvent(reinterpret_cast<NativeEvent*>(event));
  ASSERT_EQ(jpl_ams_createUpcallQueue(nullptr), 1);
  // Paused reaches the queue as sub-code 5 with the state's value as text.
  Vorn_setRunState(kRunPaused, 0, nullptr);
  const Event e = nextEvent(jpl_ams_getUpcallQueue());
  EXPECT_EQ(e.target, -1);
  EXPECT_EQ(e.type, 210);
  EXPECT_EQ(e.subCode, 5);
  EXPECT_EQ(e.texts, std::vector<std::u16string>({u"1"}));
  jpl_ams_freeUpcallQueue(nullptr);
  // After the queue is freed the request posts nothing, yet still sets the value in the main
  // task's event.
  Vorn_setRunState(kRunActive, 0, nullptr);
  EXPECT_EQ(Vorn_eventsPending(), 0);
  EXPECT_EQ(reinterpret_cast<NativeEvent*>(event)->value, kRunActive) << "the main task's event still receives it";
  // The event is unset before the final stop, so the stop reaches no object.
  Vorn_setRunStateEvent(nullptr);
  Vorn_setRunState(kRunStop, 0, nullptr);
}

TEST_P(Natives, NativeUiEventsCarryTheRegisteredWords) {
  jpl_nativeui_openUpcallQueue(nullptr);
  // The two registered words are the sub-code and the target of every later event.
  jpl_nativeui_setUpcallTarget(nullptr, 5, 1234);
  const char16_t text[] = u"typed";
  // The format gives one letter per argument: i takes an int, s takes a text and its length, so
  // the five values make four Java arguments.
  EXPECT_EQ(jpl_nativeui_post("iisi", 8, 0x4242, text, 5, 7), 1);
  const Event e = nextEvent(Vorn_firstEventQueue());
  EXPECT_EQ(e.target, 1234);
  EXPECT_EQ(e.type, 600);
  EXPECT_EQ(e.subCode, 5);
  // 0x4242 is 16962 in decimal; the text arrives as a string of its five units.
  EXPECT_EQ(e.texts, std::vector<std::u16string>({u"8", u"16962", u"typed", u"7"}));
  jpl_nativeui_closeUpcallQueue(nullptr);
  // Closing removes the queue, so no event queue is left.
  EXPECT_EQ(Vorn_firstEventQueue(), nullptr);
}

// The names add Normal or Debug to each test name for the false and true parameter.
INSTANTIATE_TEST_SUITE_P(Heap, Natives, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Debug" : "Normal"; });

}  // namespace
}  // namespace vorn
