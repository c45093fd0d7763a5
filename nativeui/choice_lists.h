// The owner-drawn list views behind the MIDP List screen (NativeList, filling the form window)
// and the ChoiceGroup item (NativeChoiceGroup). ChoiceListBaseT keeps the element records, draws
// the rows (check or radio mark, image, text), applies the selection rules of the four choice
// types, runs the marquee of a focused row whose text does not fit, and reports selections to
// Java through the native-UI events. UI thread only.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <wince_atl.h>
#include <wince_wtl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nativeui/native_item_impl.h"

namespace vorn::nativeui {

// Choice types as MIDP numbers them.
enum ChoiceType : int32_t { kExclusive = 1, kMultiple = 2, kImplicit = 3, kPopup = 4 };

// One element: its image (borrowed from the Java Image, which the class library keeps reachable
// while it is shown), text and selection flag.
struct ItemIdRecord {
  HBITMAP image = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  std::u16string text;
  int32_t selected = 0;
};

inline constexpr UINT_PTR kMarqueeTimerId = 1;
inline constexpr UINT kMarqueeIntervalMs = 100;
inline constexpr int32_t kMarqueeStep = -2;
inline constexpr int32_t kMarqueePause = 15;  // ticks: 1.5 s at each end

// The launcher's icon size: "microedition.ams.iconsize" compared unsigned (16 or less gives 16,
// 48 or more, negative values included, 48), without it the row height at the first call;
// computed once, and never below the current row height.
int32_t launcherIconSize(int32_t rowHeight);
// The size a property value gives (null: none).
int32_t iconSizeFromProperty(const char* value, int32_t rowHeight);
void resetLauncherIconSizeForTesting();

// What every choice list does, whatever its window base: T is the widget, TItemBase the item
// template it builds on (SimpleItemImpl or CommonItemImpl over the list view).
template <class T, class TItemBase>
class ChoiceListBaseT : public TItemBase {
 public:
  BEGIN_MSG_MAP_EX(ChoiceListBaseT)
    MESSAGE_HANDLER_EX(WM_GETDLGCODE, OnGetDlgCode)
    MSG_WM_SETFOCUS(OnListSetFocus)
    MSG_WM_KILLFOCUS(OnListKillFocus)
    MSG_WM_CHAR(OnListChar)
    MSG_WM_TIMER(OnListTimer)
    MESSAGE_HANDLER_EX(WM_VSCROLL, OnListVScroll)
    MSG_OCM_DRAWITEM(OnDrawItem)
    MSG_OCM_MEASUREITEM(OnMeasureItem)
    REFLECTED_NOTIFY_CODE_HANDLER_EX(NM_CLICK, OnClick)
    REFLECTED_NOTIFY_CODE_HANDLER_EX(LVN_ITEMCHANGED, OnItemChangedStopMarquee)
    if (chainItemBase(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
  END_MSG_MAP()

  int32_t choiceType() const { return type_; }
  int32_t currentIndex() const { return current_; }
  const std::vector<ItemIdRecord>& elements() const { return elements_; }
  const std::u16string& marqueeText() const { return marqueeText_; }
  int32_t marqueeOffset() const { return marqueeOffset_; }

  // Removes the elements index .. index+count-1 (clamped to those there are) and, with a text,
  // inserts a new element at index (clamped to the end). The current index is then recomputed
  // from the flags, so that an EXCLUSIVE list never shows two marks.
  void updateElement(const char16_t* text, int32_t textCount, bool hasText, HBITMAP image, int32_t width,
                     int32_t height, int32_t index, int32_t count);
  // The selection rules of the choice type; out-of-range indexes are ignored.
  void setSelected(int32_t index, int32_t flag);
  // The elements from parallel texts, images and flags (read for min(flags, elements) rows).
  void setRecords(std::vector<ItemIdRecord> records);
  void clearElements();
  // Row height: the item line height, or the launcher icon size for a launcher IMPLICIT list.
  int32_t rowHeight() const;
  bool launcherRows() const;
  void stopMarquee();

 protected:
  void createColumn(int32_t width);
  void setRowState(int32_t row);
  int32_t selectionMark() const {
    return static_cast<int32_t>(::SendMessageW(this->m_hWnd, LVM_GETSELECTIONMARK, 0, 0));
  }
  void redrawRows(int32_t first, int32_t last) {
    ::SendMessageW(this->m_hWnd, LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
  }
  bool validRow(int32_t row) const { return row >= 0 && row < static_cast<int32_t>(elements_.size()); }
  // Draws one element into a rectangle (the list rows and the closed POPUP group).
  void drawRow(HDC hdc, const RECT& rect, int32_t row, bool highlighted);
  // Enter or a click on the row under the selection mark.
  void activateMarkedRow();

  int32_t type_ = kImplicit;
  int32_t current_ = -1;
  std::vector<ItemIdRecord> elements_;

 private:
  BOOL chainItemBase(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    if constexpr (requires(TItemBase& b) { b.m_bMsgHandled; }) {
      return TItemBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult);
    } else {
      return FALSE;
    }
  }
  LRESULT OnGetDlgCode(UINT, WPARAM, LPARAM) { return DLGC_WANTALLKEYS; }
  void OnListSetFocus(HWND);
  void OnListKillFocus(HWND);
  void OnListChar(UINT character, UINT, UINT);
  void OnListTimer(UINT_PTR id);
  // The list view scrolls; the marquee's row rectangle moves with its row.
  LRESULT OnListVScroll(UINT, WPARAM, LPARAM) {
    const auto before = static_cast<int32_t>(::SendMessageW(this->m_hWnd, LVM_GETTOPINDEX, 0, 0));
    const LRESULT result = this->DefWindowProc();
    const auto after = static_cast<int32_t>(::SendMessageW(this->m_hWnd, LVM_GETTOPINDEX, 0, 0));
    const int32_t dy = (before - after) * rowHeight();
    marqueeRect_.top += dy;
    marqueeRect_.bottom += dy;
    return result;
  }
  void OnDrawItem(int, LPDRAWITEMSTRUCT dis);
  void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis) { mis->itemHeight = static_cast<UINT>(rowHeight()); }
  LRESULT OnClick(LPNMHDR header);
  LRESULT OnItemChangedStopMarquee(LPNMHDR) {
    stopMarquee();
    SetMsgHandled(FALSE);
    return 0;
  }

  std::u16string marqueeText_;
  int32_t marqueeWidth_ = 0;
  int32_t marqueeOffset_ = 0;
  int32_t marqueeStep_ = kMarqueeStep;
  int32_t marqueePause_ = kMarqueePause;
  RECT marqueeRect_{};
};

using ListTraits = ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                       LVS_OWNERDRAWFIXED | LVS_OWNERDATA | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS,
                                   0>;

class NativeList;
class NativeChoiceGroup;
class NativeListForPopup;
using NativeListBase = ChoiceListBaseT<NativeList, SimpleItemImpl<NativeList, WTL::CListViewCtrl, ListTraits>>;
using NativeChoiceGroupBase =
    ChoiceListBaseT<NativeChoiceGroup, CommonItemImpl<NativeChoiceGroup, WTL::CListViewCtrl, ListTraits>>;
using NativeListForPopupBase =
    ChoiceListBaseT<NativeListForPopup, SimpleItemImpl<NativeListForPopup, WTL::CListViewCtrl, ListTraits>>;

// The List screen: a list view over the whole client area of the form window.
class NativeList final : public NativeListBase {
 public:
  static constexpr ItemKind kKind = ItemKind::kList;

  BEGIN_MSG_MAP_EX(NativeList)
    REFLECTED_NOTIFY_CODE_HANDLER_EX(LVN_ITEMCHANGED, OnItemChanged)
    MESSAGE_HANDLER_EX(LVM_SETITEMCOUNT, OnSetItemCount)
    MSG_WM_LBUTTONDOWN(OnLButtonDown)
    CHAIN_MSG_MAP(NativeListBase)
  END_MSG_MAP()

  // Makes the list over the parent's client area.
  static NativeList* create(HWND parent, int32_t type, int32_t controlId);
  // The select command (a Java Command or null): null clears it, a SCREEN command becomes it,
  // another type leaves it.
  void setSelectCommand(ObjectHeader* command);
  void setSelectCommandId(int32_t id) { selectCommandId_ = id; }
  int32_t selectCommandId() const { return selectCommandId_; }
  // The elements and flags of the shown List; the list takes the focus.
  void setElements(std::vector<ItemIdRecord> records);
  // An IMPLICIT list selects the row under the selection mark and reports it.
  void fireStateChanged() override;
  // What Enter or a click on the row reports.
  void selectReport(int32_t row);

 private:
  LRESULT OnItemChanged(LPNMHDR header);
  LRESULT OnSetItemCount(UINT, WPARAM count, LPARAM);
  // Tap and hold on a row of an IMPLICIT list opens the launcher's context menu.
  void OnLButtonDown(UINT, POINT point);

  int32_t selectCommandId_ = 0;
};

// The ChoiceGroup item: all rows shown (the form scrolls), or one row for POPUP.
class NativeChoiceGroup final : public NativeChoiceGroupBase {
 public:
  static constexpr ItemKind kKind = ItemKind::kChoiceGroup;
  static constexpr bool kRepaintOnFocus = false;

  BEGIN_MSG_MAP_EX(NativeChoiceGroup)
    MSG_WM_KEYDOWN(OnKeyDown)
    MSG_WM_CHAR(OnChar)
    MSG_WM_LBUTTONDOWN(OnLButtonDown)
    MSG_WM_PAINT(OnPaint)
    MSG_WM_SETFOCUS(OnFocusChange)
    MSG_WM_KILLFOCUS(OnFocusChange)
    MESSAGE_HANDLER_EX(LVM_SETITEMCOUNT, OnSetItemCount)
    CHAIN_MSG_MAP(NativeChoiceGroupBase)
  END_MSG_MAP()

  static NativeChoiceGroup* create(HWND parent, int32_t type, int32_t controlId, int32_t width);
  // The elements and flags; the current index is the last flagged element.
  void setElements(std::vector<ItemIdRecord> records);
  void clearCommands() override;
  void selectReport(int32_t row);
  // Chooses in the full-screen popup dialog (POPUP groups with elements).
  void openPopup();

 private:
  // A POPUP group's choice (the dialog's, or Left and Right stepping through the elements): the
  // row becomes the selected one, and Java hears of it.
  void choose(int32_t row);
  void OnKeyDown(UINT key, UINT, UINT);
  void OnChar(UINT character, UINT, UINT);
  void OnLButtonDown(UINT, POINT);
  void OnPaint(HDC);
  void OnFocusChange(HWND);
  LRESULT OnSetItemCount(UINT, WPARAM count, LPARAM);
};

// The list inside the popup dialog: an IMPLICIT list whose choice ends the dialog with its index.
class NativeListForPopup final : public NativeListForPopupBase {
 public:
  static constexpr ItemKind kKind = ItemKind::kOther;

  BEGIN_MSG_MAP_EX(NativeListForPopup)
    CHAIN_MSG_MAP(NativeListForPopupBase)
  END_MSG_MAP()

  static NativeListForPopup* create(HWND parent, std::vector<ItemIdRecord> records);
  void selectReport(int32_t row);
};

inline constexpr UINT kPopupDialogId = 107;

// The modal, full-screen dialog of a POPUP ChoiceGroup: the elements in a list, the initial row
// focused, under the title the user sees in the task bar (the group's label; the dialog resource
// keeps its own caption). Ends with the chosen index, or -1 for Done or Cancel.
class PopupChoiceGroupDlg : public ATL::CDialogImpl<PopupChoiceGroupDlg> {
 public:
  enum { IDD = kPopupDialogId };

  BEGIN_MSG_MAP_EX(PopupChoiceGroupDlg)
    MSG_WM_INITDIALOG(OnInitDialog)
    MSG_WM_COMMAND(OnCommand)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  PopupChoiceGroupDlg(std::vector<ItemIdRecord> records, int32_t initial, std::u16string title)
      : records_(std::move(records)), initial_(initial), title_(std::move(title)) {}
  NativeListForPopup* list() const { return list_; }

 private:
  BOOL OnInitDialog(HWND, LPARAM);
  void OnCommand(UINT code, int id, HWND control);

  std::vector<ItemIdRecord> records_;
  int32_t initial_;
  std::u16string title_;
  NativeListForPopup* list_ = nullptr;
};

// The popup dialog that is up (null when none): the form window's activation handling tells it
// apart from other windows.
HWND currentPopupDialog();
// The popup dialog's handle as stored, alive or not (null when none), and its end.
HWND popupDialogHandle();
void forgetPopupDialog();

}  // namespace vorn::nativeui
