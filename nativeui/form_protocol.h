// The form protocol: the private messages through which the VM thread asks the form window on the
// UI thread to change its widgets, the kinds of displayables and peers, and the layout of the
// parameter blocks that messages with more than two words point to.
//
// Every message is sent synchronously (SendMessageW): the VM thread waits inside the send while
// the UI thread reads the Java objects and the block, so neither can change or move meanwhile.
// Java objects travel as their 32-bit reference words, item handles as the words of their
// NativeItem records (nativeui/native_item.h).
#pragma once

#include <windows.h>

#include <climits>
#include <cstdint>

namespace vorn::nativeui {

enum FormMessage : UINT {
  kMsgSetCurrent = WM_APP + 103,        // 0x8067 wParam target, lParam DisplayableKind
  kMsgListOp = WM_APP + 104,            // 0x8068 block {op, ...}
  kMsgAlertPart = WM_APP + 105,         // 0x8069 wParam part, lParam object word
  kMsgTextBoxOp = WM_APP + 106,         // 0x806A wParam peer, block {op, ...}
  kMsgAddCommand = WM_APP + 107,        // 0x806B wParam last, lParam Command
  kMsgRemoveCommand = WM_APP + 108,     // 0x806C wParam refresh, lParam Command or 0
  kMsgClearForm = WM_APP + 109,         // 0x806D
  kMsgCreatePeer = WM_APP + 110,        // 0x806E wParam PeerKind, lParam object or block
  kMsgSetItem = WM_APP + 111,           // 0x806F block {item, index, count}
  kMsgSetFocusItem = WM_APP + 112,      // 0x8070 wParam item
  kMsgAddItemCommand = WM_APP + 113,    // 0x8071 wParam item, lParam Command
  kMsgRemoveItemCommand = WM_APP + 114, // 0x8072 wParam item, lParam Command or 0
  kMsgSetItemDefaultCommand = WM_APP + 115,  // 0x8073
  kMsgSetTicker = WM_APP + 116,         // 0x8074 lParam Ticker
  kMsgSetStringItemText = WM_APP + 117, // 0x8075
  kMsgSetImageItemImage = WM_APP + 118, // 0x8076
  kMsgSetDateField = WM_APP + 119,      // 0x8077 block {op, mode, dateHigh, dateLow}
  kMsgTextFieldOp = WM_APP + 120,       // 0x8078 as 0x806A
  kMsgSetGauge = WM_APP + 121,          // 0x8079 block {max (-1 INDEFINITE) or keep, value}
  kMsgCustomItemOp = WM_APP + 122,      // 0x807A block {op, ...}
  kMsgChoiceOp = WM_APP + 123,          // 0x807B block {op, ...}
  kMsgCommitItem = WM_APP + 124,        // 0x807C wParam item
  kMsgSetFullScreenMode = WM_APP + 125, // 0x807D wParam target, lParam on
  kMsgFlushGraphics = WM_APP + 126,     // 0x807E block {Image, x, y, w, h}
  kMsgSetSpacerSize = WM_APP + 127,     // 0x807F block {w, h}
  kMsgSetItemLabel = WM_APP + 128,      // 0x8080 lParam String or 0
};
static_assert(kMsgSetCurrent == 0x8067 && kMsgSetItemLabel == 0x8080);
inline constexpr UINT kFirstFormMessage = kMsgSetCurrent;
inline constexpr UINT kLastFormMessage = kMsgSetItemLabel;

// The current displayable's kind (0x8067).
enum DisplayableKind : int32_t {
  kKindNone = 0,
  kKindList = 1,
  kKindTextBox = 2,
  kKindAlert = 3,
  kKindForm = 4,
  kKindCanvas = 5,
  kKindGameCanvas = 6,
};

// What 0x806E creates.
enum PeerKind : int32_t {
  kPeerList = 1,
  kPeerTextBox = 2,
  kPeerAlert = 3,
  kPeerStringItem = 7,
  kPeerTextField = 8,
  kPeerChoiceGroup = 9,
  kPeerDateField = 10,
  kPeerImageItem = 11,
  kPeerGauge = 12,
  kPeerCustomItem = 13,
  kPeerSpacer = 14,
};

// The parts of 0x8069.
enum AlertPart : int32_t {
  kAlertString = 2,
  kAlertImage = 3,
  kAlertIndicator = 4,
  kAlertHasScrollBar = 5,
  kAlertClear = 6,
};

// A parameter block: 32-bit words laid out by the bridge on its stack.
using Word = uint32_t;

// The canvas flush's block {Image, x, y, w, h}.
struct FlushBlock {
  Word image;
  int32_t x, y, w, h;
};

// The canvas flush throttle: flushes closer together than this are not sent.
inline constexpr int64_t kFlushIntervalMs = 40;

// The form window's own timers and key repeat.
inline constexpr UINT_PTR kRepeatTimerId = 5000;
inline constexpr UINT kRepeatIntervalMs = 150;
// Pointer moves closer together than this are dropped.
inline constexpr DWORD kDragIntervalMs = 41;
// The maximum word of the gauge message that leaves the maximum as it is (a value alone). It is no
// maximum a Gauge can have, unlike -1, which is INDEFINITE.
inline constexpr int32_t kGaugeKeepMaximum = INT32_MIN;

}  // namespace vorn::nativeui
