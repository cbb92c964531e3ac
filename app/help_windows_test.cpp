/*
 * Drives the two help windows through their real procedures and mouse clicks, then inspects the
 * resulting Qt widgets. A shared helper checks the frame rules common to both windows; the tests
 * add geometry, captions, opening and closing, and a layout check on measured text. Captions are
 * compared as code page bytes, either in hex or against converted literals. Pending events are
 * settled before outer frame sizes or drawn text are measured.
 */
#include "app/help_windows.h"

#include <QLabel>
#include <QPushButton>

#include "app/app_test_support.h"
#include "app/test_bytes.h"
#include "app/texts.h"

namespace lomvar {
namespace {

using testing::hex;
using testing::MainWindowTest;
using testing::to_hex;

class HelpWindows : public MainWindowTest {};

std::string caption_hex(const char* window, const char* control) {
  return to_hex(zb::gui::caption(window, control).value_or("<none>"));
}

// A failed ASSERT here leaves this helper only; the calling test carries on with its next
// statement.
void expect_help_frame(const char* name, QSize size) {
  QWidget* w = zb::gui::window_widget(name);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  // The window system may add the frame after the window is shown, so events have to run before
  // frameGeometry() is read.
  testing::settle();
  EXPECT_EQ(w->frameGeometry().size(), size);  // the outer size
  // Equal minimum and maximum sizes are how Qt expresses a window that can't be resized.
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w->parentWidget(), zb::gui::window_widget(kMainWindow));  // above win1, goes with it
  const QRect area = w->screen()->availableGeometry();
  // Centred in the available area, with halves rounded down by integer division: 525 by 252 in
  // 1024 by 768 gives the offset 249, 258.
  EXPECT_EQ(w->frameGeometry().topLeft(),
            area.topLeft() +
                QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2));
  EXPECT_EQ(zb::gui::client_area(name)->palette().color(QPalette::Window), QColor(236, 233, 216));
}

TEST_F(HelpWindows, HelpWindowTextsGeometryAndFonts) {
  lomvar::MYHELP({});
  expect_help_frame(kHelpWindow, {525, 252});
  EXPECT_EQ(zb::gui::window_title(kHelpWindow), "Help Window");
  // The expected list is in the order of definition, so moving a definition in MYHELP breaks this
  // check.
  EXPECT_EQ(zb::gui::control_names(kHelpWindow),
            (std::vector<std::string>{"lbl3", "lbl4", "lbl5", "lbl6", "lbl7", "btn3", "btn4"}));
  const struct {
    const char* name;
    QRect rect;
    int size;
  } controls[] = {{"lbl3", {170, 0, 160, 40}, 26},   {"lbl4", {150, 40, 200, 20}, 13},
                  {"lbl5", {191, 70, 200, 20}, 13},  {"lbl6", {7, 100, 510, 30}, 10},
                  {"lbl7", {180, 130, 220, 20}, 10}, {"btn3", {71, 130, 100, 30}, 10},
                  {"btn4", {200, 170, 100, 30}, 13}};
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = zb::gui::control_widget(kHelpWindow, c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.rect);
    // Labels shrink their font where the caption would not fit; buttons keep theirs.
    const bool label = qobject_cast<QLabel*>(w) != nullptr;
    EXPECT_LE(w->font().pointSizeF(), c.size);
    // For a button both bounds equal c.size, so its font must match exactly; a label such as lbl3
    // may lie anywhere from 6 to 26 points.
    EXPECT_GE(w->font().pointSizeF(), label ? 6 : c.size);
    EXPECT_EQ(w->font().family(), "Arial");
    EXPECT_TRUE(w->toolTip().isEmpty());
  }
  QFont heading = zb::gui::control_widget(kHelpWindow, "lbl3")->font();
  EXPECT_TRUE(heading.bold());
  EXPECT_TRUE(heading.underline());
  EXPECT_EQ(caption_hex(kHelpWindow, "lbl3"), "D4 D1 CD 20 C7 E1 C8 D1 E4 C7 E3 CC");
  EXPECT_EQ(caption_hex(kHelpWindow, "btn3"), "C7 D6 DB D8 20 E5 E4 C7");
  EXPECT_EQ(caption_hex(kHelpWindow, "btn4"), "CE D1 E6 CC");
  EXPECT_EQ(zb::gui::caption(kHelpWindow, "lbl5"), cp1256_literal("بتقنية KVEL"));
  // The size counts bytes, which in the single-byte code page 1256 equals the number of
  // characters.
  EXPECT_EQ(zb::gui::caption(kHelpWindow, "lbl6")->size(), 108u);
  EXPECT_EQ(zb::gui::caption(kHelpWindow, "lbl7")->size(), 43u);
  EXPECT_EQ(zb::gui::caption(kHelpWindow, "lbl4"),
            cp1256_literal("تم التصميم على يد المبرمج تورفل"));
}

TEST_F(HelpWindows, HelpOpensOnceAndAgainAfterItsExitButton) {
  lomvar::MYHELP({});
  QWidget* first = zb::gui::window_widget(kHelpWindow);
  // A marker that a rebuild would overwrite with the original text; it tells a reused window from
  // a new one even if the widget pointer happened to match.
  zb::gui::set_caption(kHelpWindow, "lbl4", "changed");
  lomvar::MYHELP({});
  EXPECT_EQ(zb::gui::window_widget(kHelpWindow), first);
  EXPECT_EQ(zb::gui::caption(kHelpWindow, "lbl4"), "changed");  // not rebuilt
  QTest::mouseClick(zb::gui::control_widget(kHelpWindow, "btn4"), Qt::LeftButton);
  // Checked without settling first: the name must be free as soon as the click returns.
  EXPECT_FALSE(zb::gui::window_defined(kHelpWindow));
  testing::settle();
  lomvar::MYHELP({});
  EXPECT_TRUE(zb::gui::window_defined(kHelpWindow));
  EXPECT_NE(zb::gui::caption(kHelpWindow, "lbl4"), "changed");
}

TEST_F(HelpWindows, LetterWindowFromTheHelpWindowOutlivesIt) {
  lomvar::MYHELP({});
  QTest::mouseClick(zb::gui::control_widget(kHelpWindow, "btn3"), Qt::LeftButton);
  ASSERT_TRUE(zb::gui::window_defined(kLetterWindow));
  expect_help_frame(kLetterWindow, {458, 400});
  EXPECT_EQ(to_hex(zb::gui::window_title(kLetterWindow)),
            "C7 E1 C7 CD D1 DD 20 C7 E1 C7 E4 CC E1 ED D2 ED E5 20 C7 E1 E3 DA D1 C8 C9 20 E3 DA "
            "20 CA D1 CC E3 CA E5 C7 20");
  QTest::mouseClick(zb::gui::control_widget(kHelpWindow, "btn4"), Qt::LeftButton);
  testing::settle();
  EXPECT_FALSE(zb::gui::window_defined(kHelpWindow));
  // The letter window is opened from the help window but is parented to the main window, so
  // releasing the help window must not take it along.
  EXPECT_TRUE(zb::gui::window_defined(kLetterWindow));
  EXPECT_TRUE(zb::gui::window_widget(kLetterWindow)->isVisible());
  QTest::mouseClick(zb::gui::control_widget(kLetterWindow, "btn5"), Qt::LeftButton);
  EXPECT_FALSE(zb::gui::window_defined(kLetterWindow));
}

// Checks a sample of the table by exact position and text, then the whole control list by count,
// order and opacity. Leading and trailing spaces in the captions are part of the expected text.
TEST_F(HelpWindows, LetterTableAsWrittenWithTwoOpaqueLabels) {
  lomvar::MYHELPWIN({});
  const struct {
    const char* name;
    QRect rect;
    const char* utf8;
    int size;
  } labels[] = {
      {"lbl8", {310, 140, 200, 20}, "a , e = ا ", 9},
      {"lbl9", {310, 110, 200, 20}, " b = ب ", 9},
      {"lbl14", {310, 170, 200, 20}, "5 = خ", 9},
      {"lbl15", {10, 50, 200, 20}, "d = د", 9},
      {"lbl19", {10, 170, 200, 20}, "c , s=س", 9},
      {"lbl23", {100, 80, 200, 20}, "1=ظ", 9},
      {"lbl27", {100, 200, 200, 20}, "2 = أ", 9},
      {"lbl34", {212, 230, 200, 20}, "y,e,i = ى", 9},
      {"lbl38", {310, 200, 200, 20}, "Q = ق", 9},
      {"lbl37", {150, 11, 220, 38}, "الاحرف الانجليزية مع الترجمة", 16},
  };
  for (const auto& l : labels) {
    SCOPED_TRACE(l.name);
    QWidget* w = zb::gui::control_widget(kLetterWindow, l.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), l.rect);
    // Only an upper bound, because a label may have shrunk its font to fit.
    EXPECT_LE(w->font().pointSizeF(), l.size);
    EXPECT_EQ(zb::gui::caption(kLetterWindow, l.name), cp1256_literal(l.utf8));
  }
  const std::vector<std::string> names = zb::gui::control_names(kLetterWindow);
  // 27 table labels plus lbl36, lbl37 and btn5 make 30. Index 26 is therefore the last table
  // entry, lbl38, which precedes lbl36 despite its higher number.
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "lbl8");
  EXPECT_EQ(names[26], "lbl38");
  EXPECT_EQ((std::vector<std::string>(names.end() - 3, names.end())),
            (std::vector<std::string>{"lbl36", "lbl37", "btn5"}));
  for (const std::string& name : names) {
    if (name == "btn5") continue;
    const bool opaque = name == "lbl14" || name == "lbl15";
    // autoFillBackground stands for opacity here; lbl14 and lbl15 are the two labels that must
    // paint their own background.
    EXPECT_EQ(zb::gui::control_widget(kLetterWindow, name)->autoFillBackground(), opaque) << name;
  }
  EXPECT_EQ(zb::gui::caption(kLetterWindow, "lbl36")->size(), 105u);
  EXPECT_EQ(zb::gui::control_widget(kLetterWindow, "lbl36")->geometry(), QRect(10, 280, 450, 30));
  EXPECT_EQ(zb::gui::control_widget(kLetterWindow, "btn5")->geometry(), QRect(180, 310, 100, 30));
  EXPECT_EQ(caption_hex(kLetterWindow, "btn5"), "CE D1 E6 CC");
}

// Where a label's text is drawn, measured with its font: the bounding box of its wrapped lines,
// in client coordinates.
QRect drawn_text(const QLabel* l) {
  // In label coordinates the parent starts at -pos(), so the intersection cuts off whatever part
  // of the label lies outside the parent. A label 200 wide at x 310 in a parent 450 wide keeps
  // -310 + 450 = 140 pixels.
  const QRect room = l->contentsRect() & QRect(-l->pos(), l->parentWidget()->size());
  const QRect box = QFontMetrics(l->font()).boundingRect(
      room, static_cast<int>(l->alignment()) | Qt::TextWordWrap, l->text());
  // Back to the parent's coordinates, so that boxes of different labels can be compared.
  return box.translated(l->pos());
}

// Every caption of both windows lies inside its label and the window, and no caption touches
// another caption or a button. Run at 96 dpi and, as a second CTest case, at QT_SCALE_FACTOR=2.
TEST_F(HelpWindows, EveryCaptionFitsItsLabelAndTheWindowAndMeetsNoOther) {
  lomvar::MYHELP({});
  lomvar::MYHELPWIN({});
  testing::settle();
  for (const char* window : {kHelpWindow, kLetterWindow}) {
    const QRect client = zb::gui::client_area(window)->rect();
    std::vector<std::pair<std::string, QRect>> taken;
    for (const std::string& name : zb::gui::control_names(window)) {
      QWidget* w = zb::gui::control_widget(window, name);
      const auto* l = qobject_cast<QLabel*>(w);
      // A label counts by its text, not its rectangle: lbl8 spans 310 to 510 in a window 458 wide,
      // so its rectangle could never pass. A button counts whole.
      const QRect text = l ? drawn_text(l) : w->geometry();
      SCOPED_TRACE(std::string(window) + "." + name);
      EXPECT_TRUE(client.contains(text))
          << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
      if (l) {
        EXPECT_TRUE(l->geometry().contains(text)) << l->font().pointSizeF();
      }
      // The list holds only earlier controls, so each pair is tested once. Rectangles that adjoin
      // without sharing a pixel do not intersect and pass.
      for (const auto& [other, rect] : taken) {
        EXPECT_FALSE(text.intersects(rect)) << "meets " << other;
      }
      taken.emplace_back(name, text);
    }
  }
}

}  // namespace
}  // namespace lomvar
