/*
 * Checks the three kinds of menu through the real Qt objects behind a kit window. Items are mostly
 * run with QAction::trigger(), which needs no open menu, and the actions record their names in the
 * fixture for comparison. Only the context-menu test shows the window and sends events, because
 * there the path from a control to the window is what matters.
 */
#include "platform/gui/menus.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include "platform/gui/controls.h"
#include "platform/gui/gui_qt.h"
#include "platform/gui/gui_test_support.h"

namespace zb::gui {
namespace {

using testing::main_window_def;

// "File|Save|-|Exit" style outline of a menu, separators as "-".
std::string outline(QMenu* menu) {
  // Besides building the text, this expects every entry to be enabled, unchecked and without an
  // icon, so it does not suit a menu with a checked or disabled item.
  std::string out;
  for (QAction* a : menu->actions()) {
    if (!out.empty()) out += "|";
    out += a->isSeparator() ? "-" : a->text().toStdString();
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->isChecked());
    EXPECT_TRUE(a->icon().isNull());
  }
  return out;
}

// Looks at one menu only, not into its popups, and gives null when the text is not there.
QAction* action_named(QMenu* menu, const char* text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

// Each test gets a fresh "win1" without any menu; the test defines the menus it needs.
class MenusTest : public testing::KitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(define_window(main_window_def())); }
  std::vector<std::string> ran;
  // The returned action keeps its own copy of the name but points to the fixture, so it must not
  // run after the test has ended.
  Action note(std::string what) {
    return [this, what] { ran.push_back(what); };
  }
};

// One item from each popup is triggered, which shows that the actions are tied to their own items
// and not mixed up between menus.
TEST_F(MenusTest, MainMenuPopupsItemsAndActions) {
  ASSERT_TRUE(define_main_menu(
      "win1", {MenuEntry::popup(
                   "File", {MenuEntry::item("Save File (ctrl+s)", note("save")),
                            MenuEntry::item("Open File (ctrl+o)", note("open")),
                            MenuEntry::separator_line(), MenuEntry::item("Exit", note("exit"))}),
               MenuEntry::popup(
                   "Help", {MenuEntry::item("About", note("about")), MenuEntry::separator_line(),
                            MenuEntry::item("Help", note("help"))})}));
  QMenuBar* bar = static_cast<QMainWindow*>(window_widget("win1"))->menuBar();
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_FALSE(bar->isNativeMenuBar());
  QMenu* file = bar->actions()[0]->menu();
  QMenu* help = bar->actions()[1]->menu();
  EXPECT_EQ(bar->actions()[0]->text(), "File");
  EXPECT_EQ(outline(file), "Save File (ctrl+s)|Open File (ctrl+o)|-|Exit");
  EXPECT_EQ(outline(help), "About|-|Help");
  action_named(file, "Open File (ctrl+o)")->trigger();
  action_named(help, "Help")->trigger();
  EXPECT_EQ(ran, (std::vector<std::string>{"open", "help"}));
}

// The same right click is sent to a label and to an edit box, with opposite results expected for
// the window's menu.
TEST_F(MenusTest, ContextMenuOpensOnTheWindowButNotInAnEditBox) {
  ASSERT_TRUE(define_context_menu(
      "win1", {MenuEntry::item("Save File (ctrl+s)", note("save")), MenuEntry::separator_line(),
               MenuEntry::item("Translate (ctrl+t)", note("translate")),
               MenuEntry::separator_line(), MenuEntry::item("Exit", note("exit"))}));
  LabelDef label;
  label.name = "lbl1";
  label.rect = {50, 10, 200, 20};
  label.caption = "Farnco Text";
  label.transparent = true;
  ASSERT_TRUE(define_label("win1", label));
  EditBoxDef edit;
  edit.name = "edit1";
  edit.rect = {10, 40, 200, 200};
  ASSERT_TRUE(define_edit_box("win1", edit));
  show_window("win1");
  QMenu* menu = context_menu("win1");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(outline(menu), "Save File (ctrl+s)|-|Translate (ctrl+t)|-|Exit");

  // A right click on a label reaches the window, which opens its menu.
  QWidget* lbl = control_widget("win1", "lbl1");
  // The event goes to the label, not the window: Qt passes a context-menu event that a widget
  // ignores on to its parent, until KitWindow opens the menu. popup() does not block, so the menu
  // can be checked right after.
  QContextMenuEvent on_label(QContextMenuEvent::Mouse, QPoint(2, 2),
                             lbl->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(lbl, &on_label);
  EXPECT_TRUE(menu->isVisible());
  // Hidden again so that the next check can tell whether the edit box opened it.
  menu->hide();

  // An edit box has its own menu (copy, paste ...).
  auto* box = static_cast<QAbstractScrollArea*>(control_widget("win1", "edit1"));
  QContextMenuEvent on_box(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
  // The viewport is the child of a scroll area that receives mouse input, so a real click would
  // arrive there.
  QApplication::sendEvent(box->viewport(), &on_box);
  EXPECT_FALSE(menu->isVisible());
  // The box's own menu may still be open as a separate top-level popup; it is closed so that it
  // does not hold the input in what follows.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(w) && w->isVisible()) w->close();
  }

  action_named(menu, "Translate (ctrl+t)")->trigger();
  EXPECT_EQ(ran, std::vector<std::string>{"translate"});
}

TEST_F(MenusTest, NotifyMenuAndIconWhereTheDesktopHasATray) {
  ASSERT_TRUE(define_notify_menu(
      "win1", {MenuEntry::item("About", note("about")), MenuEntry::separator_line(),
               MenuEntry::item("Exit", note("exit"))}));
  QMenu* menu = notify_menu("win1");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(outline(menu), "About|-|Exit");
  QSystemTrayIcon* icon = notify_icon("win1");
  // Holds on desktops with and without a tray: the menu must exist in both cases, the icon only
  // where there is a place for it.
  EXPECT_EQ(icon != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
  if (icon) {
    EXPECT_EQ(icon->contextMenu(), menu);
    EXPECT_TRUE(icon->toolTip().isEmpty());
  }
  action_named(menu, "Exit")->trigger();
  EXPECT_EQ(ran, std::vector<std::string>{"exit"});
  // An unknown window is refused even with an empty list of items.
  EXPECT_FALSE(define_notify_menu("win9", {}));
}

// The second definition must take the place of the first and not be added to it: the context menu
// shows "Two" alone, and the bar has one popup, not two.
TEST_F(MenusTest, DefiningAgainReplaces) {
  ASSERT_TRUE(define_context_menu("win1", {MenuEntry::item("One", note("one"))}));
  ASSERT_TRUE(define_context_menu("win1", {MenuEntry::item("Two", note("two"))}));
  EXPECT_EQ(outline(context_menu("win1")), "Two");
  ASSERT_TRUE(define_main_menu("win1", {MenuEntry::popup("A", {MenuEntry::item("x", {})})}));
  ASSERT_TRUE(define_main_menu("win1", {MenuEntry::popup("B", {MenuEntry::item("y", {})})}));
  QMenuBar* bar = static_cast<QMainWindow*>(window_widget("win1"))->menuBar();
  ASSERT_EQ(bar->actions().size(), 1);
  EXPECT_EQ(bar->actions()[0]->text(), "B");
}

// Follows one check item through user-like triggers, changes made by code, disabling, and lookups
// that fail.
TEST_F(MenusTest, CheckItemsToggleAndAreReachedByCaption) {
  std::vector<bool> states;
  ASSERT_TRUE(define_main_menu(
      "win1", {MenuEntry::popup("File", {MenuEntry::item("Exit", {})}),
               MenuEntry::popup("Options", {MenuEntry::check_item("Word Mode", false, [&] {
                                  // Reads the state back through the public function while the
                                  // action runs; the item has to be found here, as the optional is
                                  // dereferenced unchecked.
                                  states.push_back(*menu_item_checked("win1", "Word Mode"));
                                })})}));
  QMenuBar* bar = static_cast<QMainWindow*>(window_widget("win1"))->menuBar();
  QAction* item = action_named(bar->actions()[1]->menu(), "Word Mode");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_EQ(menu_item_checked("win1", "Word Mode"), false);
  // Starting from unchecked, the two triggers set and then clear the mark, which gives the
  // recorded true, false.
  item->trigger();
  item->trigger();
  EXPECT_EQ(states, (std::vector<bool>{true, false}));  // the action sees the new state

  // QAction::setChecked() does not emit triggered, so the number of recorded states stays at two.
  EXPECT_TRUE(set_menu_item_checked("win1", "Word Mode", true));
  EXPECT_TRUE(item->isChecked());
  EXPECT_EQ(states.size(), 2u);                               // setting the mark runs nothing
  EXPECT_FALSE(set_menu_item_checked("win1", "Exit", true));  // not a check item
  EXPECT_TRUE(set_menu_item_enabled("win1", "Word Mode", false));
  EXPECT_EQ(menu_item_enabled("win1", "Word Mode"), false);
  item->trigger();  // a disabled item does not run
  EXPECT_EQ(states.size(), 2u);

  // nullopt differs from false: the item does not exist, as opposed to being unchecked. An unknown
  // window gives the same answer as an unknown caption.
  EXPECT_EQ(menu_item_checked("win1", "Nothing"), std::nullopt);
  EXPECT_FALSE(set_menu_item_enabled("win1", "Nothing", true));
  EXPECT_EQ(menu_item_checked("win9", "Word Mode"), std::nullopt);
}

}  // namespace
}  // namespace zb::gui
