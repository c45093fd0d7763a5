// What the native UI reads of the Java LCDUI objects: their fields, found by name in the class
// image once, and the characters of Strings. Every reader takes a possibly null object and gives
// a neutral value for null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/object_model.h"

namespace vorn::nativeui {

// A Java String's characters; null: no characters.
struct JavaText {
  const char16_t* chars = nullptr;
  int32_t count = 0;
  bool isNull = true;
};
JavaText javaText(ObjectHeader* string);
std::u16string javaString(ObjectHeader* string);

// Displayable: its command list object (count and Command[]), Ticker and title.
ObjectHeader* displayableCommandList(ObjectHeader* displayable);
ObjectHeader* displayableTicker(ObjectHeader* displayable);
ObjectHeader* displayableTitle(ObjectHeader* displayable);
// Alert: its text and its image (a snapshot of the MIDlet's).
ObjectHeader* alertText(ObjectHeader* alert);
ObjectHeader* alertImage(ObjectHeader* alert);
// Canvas: its full-screen flag.
int32_t canvasFullScreen(ObjectHeader* canvas);
// A command list: its element count (at most the array's length) and element i.
int32_t commandCount(ObjectHeader* list);
ObjectHeader* commandAt(ObjectHeader* list, int32_t i);
// Item: its command list, default Command and label.
ObjectHeader* itemCommandList(ObjectHeader* item);
ObjectHeader* itemDefaultCommand(ObjectHeader* item);
ObjectHeader* itemLabel(ObjectHeader* item);
// Ticker: its text (read and written), its resume position (read and written) and native id.
ObjectHeader* tickerText(ObjectHeader* ticker);
void setTickerText(ObjectHeader* ticker, ObjectHeader* text);
int32_t tickerPosition(ObjectHeader* ticker);
void setTickerPosition(ObjectHeader* ticker, int32_t position);
int32_t tickerId(ObjectHeader* ticker);
// Item: its layout; StringItem: text and appearance; ImageItem: image and appearance; Spacer: its
// minimum size.
int32_t itemLayout(ObjectHeader* item);
ObjectHeader* stringItemText(ObjectHeader* item);
int32_t stringItemAppearance(ObjectHeader* item);
ObjectHeader* imageItemImage(ObjectHeader* item);
int32_t imageItemAppearance(ObjectHeader* item);
int32_t spacerMinWidth(ObjectHeader* item);
int32_t spacerMinHeight(ObjectHeader* item);
// Gauge: interactive flag, maximum and value.
int32_t gaugeInteractive(ObjectHeader* item);
int32_t gaugeMaxValue(ObjectHeader* item);
int32_t gaugeValue(ObjectHeader* item);
// Command: label, type, priority and native id.
ObjectHeader* commandLabel(ObjectHeader* command);
int32_t commandType(ObjectHeader* command);
int32_t commandPriority(ObjectHeader* command);
int32_t commandId(ObjectHeader* command);
// Graphics: its target Image; Image: width and height.
ObjectHeader* graphicsTarget(ObjectHeader* graphics);
int32_t imageWidth(ObjectHeader* image);
int32_t imageHeight(ObjectHeader* image);

// List (isList) or ChoiceGroup: its choice type and its element strings and images (parallel, entries of
// images may be null or missing).
struct ChoiceElements {
  int32_t type = 0;
  std::vector<ObjectHeader*> strings;
  std::vector<ObjectHeader*> images;
  ObjectHeader* selectCommand = nullptr;  // a List's
};
ChoiceElements choiceElements(ObjectHeader* choice, bool isList);
// TextBox and TextField: the maximum size and the constraints.
int32_t textBoxMaxSize(ObjectHeader* textBox);
int32_t textBoxConstraints(ObjectHeader* textBox);
int32_t textFieldMaxSize(ObjectHeader* textField);
int32_t textFieldConstraints(ObjectHeader* textField);

// Looks every field up now (the VM thread does this before the UI thread may need them).
void resolveJavaFields();

}  // namespace vorn::nativeui
