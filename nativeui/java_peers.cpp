#include "nativeui/java_peers.h"

#include <algorithm>

#include "kernel/class_dictionary.h"
#include "kernel/kni.h"
#include "kernel/vorn_assert.h"

namespace vorn::nativeui {

namespace {

constexpr int32_t kInstanceField = 0;

struct PeerFields {
  uint32_t displayableCommands, displayableTicker, displayableTitle;
  uint32_t canvasFullScreen;
  uint32_t alertText, alertImage;
  uint32_t listCount, listItems;
  uint32_t itemCommands, itemDefaultCommand, itemLabel;
  uint32_t tickerText, tickerPosition, tickerId;
  uint32_t itemLayout, stringItemText, stringItemAppearance, imageItemImage, imageItemAppearance;
  uint32_t spacerMinWidth, spacerMinHeight;
  ClassObject* gauge;
  uint32_t gaugeInteractive, gaugeMaxValue, gaugeValue;
  uint32_t commandLabel, commandType, commandPriority, commandId;
  uint32_t graphicsTarget;
  uint32_t imageWidth, imageHeight;
  uint32_t listChoiceType, listStrings, listImages, listSelectCommand, choiceType, choiceStrings, choiceImages, vectorData, vectorCount;
  uint32_t textBoxStore, textFieldStore, textStoreMaxSize, textStoreConstraints;
};

ClassObject* classNamed(const char* name) {
  ClassObject* cls = VornKNI_FindClass(name);
  VORN_ASSERT_AT(cls != nullptr, "src/nativeui/lcduiPeers", __LINE__, "LCDUI class missing from the class image");
  return cls;
}

uint32_t field(ClassObject* cls, const char* name, const char* descriptor) {
  const uint32_t offset = VornKNI_FindField(cls, name, descriptor, kInstanceField);
  VORN_ASSERT_AT(offset != 0, "src/nativeui/lcduiPeers", __LINE__, "LCDUI field missing from the class image");
  return offset;
}

const PeerFields& fields() {
  static const PeerFields f = [] {
    PeerFields r{};
    ClassObject* displayable = classNamed("javax/microedition/lcdui/Displayable");
    ClassObject* canvas = classNamed("javax/microedition/lcdui/Canvas");
    ClassObject* list = classNamed("com/vorn/lcdui/CommandList");
    ClassObject* item = classNamed("javax/microedition/lcdui/Item");
    ClassObject* ticker = classNamed("javax/microedition/lcdui/Ticker");
    ClassObject* command = classNamed("javax/microedition/lcdui/Command");
    ClassObject* graphics = classNamed("javax/microedition/lcdui/Graphics");
    ClassObject* image = classNamed("javax/microedition/lcdui/Image");
    const char* const kList = "Lcom/vorn/lcdui/CommandList;";
    r.displayableCommands = field(displayable, "commands", kList);
    r.displayableTicker = field(displayable, "ticker", "Ljavax/microedition/lcdui/Ticker;");
    r.displayableTitle = field(displayable, "title", "Ljava/lang/String;");
    r.canvasFullScreen = field(canvas, "fullScreen", "Z");
    ClassObject* alert = classNamed("javax/microedition/lcdui/Alert");
    r.alertText = field(alert, "text", "Ljava/lang/String;");
    r.alertImage = field(alert, "image", "Ljavax/microedition/lcdui/Image;");
    r.listCount = field(list, "count", "I");
    r.listItems = field(list, "items", "[Ljavax/microedition/lcdui/Command;");
    r.itemCommands = field(item, "commands", kList);
    r.itemDefaultCommand = field(item, "defaultCommand", "Ljavax/microedition/lcdui/Command;");
    r.itemLabel = field(item, "label", "Ljava/lang/String;");
    r.tickerText = field(ticker, "text", "Ljava/lang/String;");
    r.tickerPosition = field(ticker, "position", "I");
    r.tickerId = field(ticker, "id", "I");
    ClassObject* stringItem = classNamed("javax/microedition/lcdui/StringItem");
    ClassObject* imageItem = classNamed("javax/microedition/lcdui/ImageItem");
    ClassObject* spacer = classNamed("javax/microedition/lcdui/Spacer");
    r.itemLayout = field(item, "layout", "I");
    r.stringItemText = field(stringItem, "text", "Ljava/lang/String;");
    r.stringItemAppearance = field(stringItem, "appearance", "I");
    r.imageItemImage = field(imageItem, "image", "Ljavax/microedition/lcdui/Image;");
    r.imageItemAppearance = field(imageItem, "appearance", "I");
    ClassObject* lcduiList = classNamed("javax/microedition/lcdui/List");
    ClassObject* vector = classNamed("java/util/Vector");
    r.listChoiceType = field(lcduiList, "choiceType", "I");
    r.listStrings = field(lcduiList, "strings", "Ljava/util/Vector;");
    r.listImages = field(lcduiList, "images", "Ljava/util/Vector;");
    r.listSelectCommand = field(lcduiList, "selectCommand", "Ljavax/microedition/lcdui/Command;");
    ClassObject* choiceGroup = classNamed("javax/microedition/lcdui/ChoiceGroup");
    r.choiceType = field(choiceGroup, "choiceType", "I");
    r.choiceStrings = field(choiceGroup, "strings", "Ljava/util/Vector;");
    r.choiceImages = field(choiceGroup, "images", "Ljava/util/Vector;");
    r.vectorData = field(vector, "elementData", "[Ljava/lang/Object;");
    r.vectorCount = field(vector, "elementCount", "I");
    r.spacerMinWidth = field(spacer, "minWidth", "I");
    r.spacerMinHeight = field(spacer, "minHeight", "I");
    ClassObject* gauge = r.gauge = classNamed("javax/microedition/lcdui/Gauge");
    r.gaugeInteractive = field(gauge, "interactive", "Z");
    r.gaugeMaxValue = field(gauge, "maxValue", "I");
    r.gaugeValue = field(gauge, "value", "I");
    r.commandLabel = field(command, "label", "Ljava/lang/String;");
    r.commandType = field(command, "type", "I");
    r.commandPriority = field(command, "priority", "I");
    r.commandId = field(command, "id", "I");
    r.graphicsTarget = field(graphics, "target", "Ljavax/microedition/lcdui/Image;");
    r.imageWidth = field(image, "width", "I");
    r.imageHeight = field(image, "height", "I");
    // TextBox and TextField keep their maximum size and constraints in their text store.
    ClassObject* textBox = classNamed("javax/microedition/lcdui/TextBox");
    ClassObject* textField = classNamed("javax/microedition/lcdui/TextField");
    ClassObject* textStore = classNamed("javax/microedition/lcdui/TextStore");
    const char* const kStore = "Ljavax/microedition/lcdui/TextStore;";
    r.textBoxStore = field(textBox, "store", kStore);
    r.textFieldStore = field(textField, "store", kStore);
    r.textStoreMaxSize = field(textStore, "maxSize", "I");
    r.textStoreConstraints = field(textStore, "constraints", "I");
    return r;
  }();
  return f;
}

ObjectHeader* ref(ObjectHeader* object, uint32_t offset) {
  return object == nullptr ? nullptr : referenceAt(object, offset).get();
}

int32_t intAt(ObjectHeader* object, uint32_t offset) {
  return object == nullptr ? 0 : *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(object) + offset);
}

}  // namespace

JavaText javaText(ObjectHeader* string) {
  if (string == nullptr) return {};
  const auto* s = reinterpret_cast<const StringObject*>(string);
  return {s->chars(), s->count, false};
}

std::u16string javaString(ObjectHeader* string) {
  const JavaText t = javaText(string);
  return t.isNull ? std::u16string() : std::u16string(t.chars, static_cast<size_t>(t.count));
}

ObjectHeader* displayableCommandList(ObjectHeader* d) { return ref(d, fields().displayableCommands); }
ObjectHeader* displayableTicker(ObjectHeader* d) { return ref(d, fields().displayableTicker); }
ObjectHeader* displayableTitle(ObjectHeader* d) { return ref(d, fields().displayableTitle); }

ObjectHeader* alertText(ObjectHeader* alert) { return ref(alert, fields().alertText); }
ObjectHeader* alertImage(ObjectHeader* alert) { return ref(alert, fields().alertImage); }

int32_t canvasFullScreen(ObjectHeader* canvas) {
  return canvas == nullptr ? 0 : *(reinterpret_cast<uint8_t*>(canvas) + fields().canvasFullScreen) != 0;
}

int32_t commandCount(ObjectHeader* list) {
  if (list == nullptr) return 0;
  const auto* items = reinterpret_cast<ArrayObject*>(ref(list, fields().listItems));
  const int32_t count = intAt(list, fields().listCount);
  const int32_t length = items == nullptr ? 0 : items->length;
  return count < 0 ? 0 : (count > length ? length : count);
}

ObjectHeader* commandAt(ObjectHeader* list, int32_t i) {
  if (i < 0 || i >= commandCount(list)) return nullptr;
  auto* items = reinterpret_cast<ArrayObject*>(ref(list, fields().listItems));
  return items->elements<ObjectRef>()[i].get();
}

namespace {

// The live elements of a java.util.Vector, in order (none for null).
std::vector<ObjectHeader*> vectorElements(ObjectHeader* vector) {
  std::vector<ObjectHeader*> out;
  if (vector == nullptr) return out;
  const auto* data = reinterpret_cast<ArrayObject*>(ref(vector, fields().vectorData));
  const int32_t count = intAt(vector, fields().vectorCount);
  const int32_t n = data == nullptr || count < 0 ? 0 : std::min(count, data->length);
  for (int32_t i = 0; i < n; ++i) out.push_back(data->elements<ObjectRef>()[i].get());
  return out;
}

}  // namespace

ChoiceElements choiceElements(ObjectHeader* choice, bool isList) {
  ChoiceElements out;
  if (choice == nullptr) return out;
  const PeerFields& f = fields();
  out.type = intAt(choice, isList ? f.listChoiceType : f.choiceType);
  out.strings = vectorElements(ref(choice, isList ? f.listStrings : f.choiceStrings));
  out.images = vectorElements(ref(choice, isList ? f.listImages : f.choiceImages));
  if (isList) out.selectCommand = ref(choice, f.listSelectCommand);
  return out;
}

ObjectHeader* itemCommandList(ObjectHeader* item) { return ref(item, fields().itemCommands); }
ObjectHeader* itemDefaultCommand(ObjectHeader* item) { return ref(item, fields().itemDefaultCommand); }
ObjectHeader* itemLabel(ObjectHeader* item) { return ref(item, fields().itemLabel); }

ObjectHeader* tickerText(ObjectHeader* ticker) { return ref(ticker, fields().tickerText); }
void setTickerText(ObjectHeader* ticker, ObjectHeader* text) {
  if (ticker != nullptr) referenceAt(ticker, fields().tickerText) = ObjectRef(text);
}

int32_t tickerPosition(ObjectHeader* ticker) { return ticker == nullptr ? -1 : intAt(ticker, fields().tickerPosition); }
void setTickerPosition(ObjectHeader* ticker, int32_t position) {
  if (ticker != nullptr) *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(ticker) + fields().tickerPosition) = position;
}
int32_t tickerId(ObjectHeader* ticker) { return intAt(ticker, fields().tickerId); }

int32_t itemLayout(ObjectHeader* item) { return intAt(item, fields().itemLayout); }
ObjectHeader* stringItemText(ObjectHeader* item) { return ref(item, fields().stringItemText); }
int32_t stringItemAppearance(ObjectHeader* item) { return intAt(item, fields().stringItemAppearance); }
ObjectHeader* imageItemImage(ObjectHeader* item) { return ref(item, fields().imageItemImage); }
int32_t imageItemAppearance(ObjectHeader* item) { return intAt(item, fields().imageItemAppearance); }
int32_t spacerMinWidth(ObjectHeader* item) { return intAt(item, fields().spacerMinWidth); }
int32_t spacerMinHeight(ObjectHeader* item) { return intAt(item, fields().spacerMinHeight); }
// The gauge readers take any object from Java (an Alert's indicator): only a Gauge is read.
bool isGauge(ObjectHeader* item) { return item != nullptr && isSubclassOf(item->descriptor, fields().gauge); }
int32_t gaugeInteractive(ObjectHeader* item) {
  return isGauge(item) && *(reinterpret_cast<uint8_t*>(item) + fields().gaugeInteractive) != 0;
}
int32_t gaugeMaxValue(ObjectHeader* item) { return isGauge(item) ? intAt(item, fields().gaugeMaxValue) : 100; }
int32_t gaugeValue(ObjectHeader* item) { return isGauge(item) ? intAt(item, fields().gaugeValue) : 0; }

ObjectHeader* commandLabel(ObjectHeader* c) { return ref(c, fields().commandLabel); }
int32_t commandType(ObjectHeader* c) { return intAt(c, fields().commandType); }
int32_t commandPriority(ObjectHeader* c) { return intAt(c, fields().commandPriority); }
int32_t commandId(ObjectHeader* c) { return c == nullptr ? -1 : intAt(c, fields().commandId); }

ObjectHeader* graphicsTarget(ObjectHeader* g) { return ref(g, fields().graphicsTarget); }
int32_t imageWidth(ObjectHeader* image) { return intAt(image, fields().imageWidth); }
int32_t imageHeight(ObjectHeader* image) { return intAt(image, fields().imageHeight); }

int32_t textBoxMaxSize(ObjectHeader* box) { return intAt(ref(box, fields().textBoxStore), fields().textStoreMaxSize); }
int32_t textBoxConstraints(ObjectHeader* box) {
  return intAt(ref(box, fields().textBoxStore), fields().textStoreConstraints);
}
int32_t textFieldMaxSize(ObjectHeader* item) {
  return intAt(ref(item, fields().textFieldStore), fields().textStoreMaxSize);
}
int32_t textFieldConstraints(ObjectHeader* item) {
  return intAt(ref(item, fields().textFieldStore), fields().textStoreConstraints);
}

void resolveJavaFields() { (void)fields(); }

}  // namespace vorn::nativeui
