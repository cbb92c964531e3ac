/*
 * Turns definition structs into Qt widgets inside a window that the registry finds by name, and
 * later reads or changes their text by window and control name. A define function first asks
 * window_for_new() whether the name may be used, then sets up the widget, and finishes with add(),
 * which enters it in the window's control list; a refused call therefore leaves nothing behind.
 * Captions and tooltips are converted between Windows-1256 and QString here, while edit box values
 * pass through as bytes for the box to handle.
 */
#include "platform/gui/controls.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextOption>

#include "platform/gui/edit_box.h"
#include "platform/gui/kit_window.h"
#include "platform/gui/ltr_label.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/registry.h"
#include "platform/gui/status_item.h"

namespace zb::gui {
namespace {

using detail::ControlKind;
using detail::from_cp1256;
using detail::registry;

// The window that may take a new control of this name, or nullptr.
detail::Window* window_for_new(std::string_view window, std::string_view control) {
  // The define functions use w->widget straight after this, so an entry without a widget is
  // refused here along with an empty or taken name.
  detail::Window* w = registry().window(window);
  if (!w || !w->widget || control.empty() || registry().control(window, control)) return nullptr;
  return w;
}

// Comes last in a define function. Qt keeps a child hidden when it is created under a parent
// already on screen, hence the show(); in a window not yet visible the child appears together with
// the window. The push_back order is what control_names() reports.
void add(detail::Window* w, std::string_view name, ControlKind kind, QWidget* widget) {
  widget->setObjectName(QString::fromStdString(std::string(name)));
  w->controls.push_back({std::string(name), kind, widget});
  if (w->widget->isVisible()) widget->show();
}

void place(QWidget* widget, const Rect& r) { widget->setGeometry(r.x, r.y, r.width, r.height); }

// Without a colour the palette stays as it was. Otherwise one role is changed in a copy of the
// current palette, so successive calls add up: painting Base and then Text keeps both.
void paint(QWidget* widget, QPalette::ColorRole role, const std::optional<Rgb>& colour) {
  if (!colour) return;
  QPalette p = widget->palette();
  p.setColor(role, QColor(colour->r, colour->g, colour->b));
  widget->setPalette(p);
}

// The kind test is what makes the static_cast valid, so kEditBox must be recorded for
// detail::EditBox widgets and nothing else.
detail::EditBox* edit_box(std::string_view window, std::string_view control) {
  detail::Control* c = registry().control(window, control);
  if (!c || c->kind != ControlKind::kEditBox || !c->widget) return nullptr;
  return static_cast<detail::EditBox*>(c->widget.data());
}

// kLeft leaves the switch for the shared return below, which also keeps the function defined for a
// value outside the enum.
Qt::Alignment alignment(Align a) {
  switch (a) {
    case Align::kCenter:
      return Qt::AlignHCenter | Qt::AlignTop;
    case Align::kRight:
      return Qt::AlignRight | Qt::AlignTop;
    case Align::kLeft:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

bool define_edit_box(std::string_view window, const EditBoxDef& def) {
  detail::Window* w = window_for_new(window, def.name);
  if (!w) return false;
  auto* box = new detail::EditBox(w->widget->client(), def.max_length);
  place(box, def.rect);
  box->setFont(registry().font(def.font));
  box->setReadOnly(def.read_only);
  // Must follow setReadOnly(), which resets the interaction flags and leaves out selection by
  // keyboard.
  if (def.read_only) {
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  }
  box->setVerticalScrollBarPolicy(def.vertical_scroll ? Qt::ScrollBarAlwaysOn
                                                      : Qt::ScrollBarAlwaysOff);
  box->setHorizontalScrollBarPolicy(def.horizontal_scroll ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
  paint(box, QPalette::Base, def.background);
  paint(box, QPalette::Text, def.foreground);
  if (!def.tooltip.empty()) box->setToolTip(from_cp1256(def.tooltip));
  box->setAccessibleName(from_cp1256(def.accessible_name));
  box->set_paste_cut_handler(def.on_paste_cut);
  if (def.right_to_left) box->set_right_to_left(true);
  if (def.wrap) box->setLineWrapMode(QTextEdit::WidgetWidth);
  // Passes the bytes unconverted, the same route the public set_value() takes.
  box->set_value(def.value);
  add(w, def.name, ControlKind::kEditBox, box);
  return true;
}

bool define_button(std::string_view window, const ButtonDef& def) {
  detail::Window* w = window_for_new(window, def.name);
  if (!w) return false;
  auto* button = new QPushButton(from_cp1256(def.caption), w->widget->client());
  place(button, def.rect);
  button->setFont(registry().font(def.font));
  // Keeps Enter from pressing this button on behalf of another control, as a default button in a
  // dialog would.
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setFlat(def.flat);
  if (!def.tooltip.empty()) button->setToolTip(from_cp1256(def.tooltip));
  button->setAccessibleName(button->text());
  // The action is copied into the lambda, so `def` may go away after the call. The button is the
  // connection's context, which ends the connection with it. An empty action makes a click do
  // nothing.
  QObject::connect(button, &QPushButton::clicked, button, [action = def.on_click] {
    if (action) action();
  });
  add(w, def.name, ControlKind::kButton, button);
  return true;
}

bool define_label(std::string_view window, const LabelDef& def) {
  detail::Window* w = window_for_new(window, def.name);
  if (!w) return false;
  auto* label = new detail::LtrLabel(w->widget->client());
  label->setTextFormat(Qt::PlainText);
  label->setText(from_cp1256(def.caption));
  label->setAccessibleName(label->text());
  label->setWordWrap(true);
  // right_to_left wins over `align`: with kCenter and right_to_left set, the label gets AlignRight
  // and AlignTop.
  label->setAlignment(def.right_to_left ? Qt::AlignRight | Qt::AlignTop : alignment(def.align));
  label->set_right_to_left(def.right_to_left);
  place(label, def.rect);
  label->setFont(registry().font(def.font));
  // Needs the text, word wrap, rectangle and font already in place, because it fits one to the
  // other; a setFont() after it would undo the smaller size.
  if (def.shrink_to_fit) label->shrink_to_fit();
  paint(label, QPalette::Window, def.background);
  paint(label, QPalette::WindowText, def.foreground);
  // The Window colour is filled in only when this is on, so a transparent label ignores
  // `def.background`.
  label->setAutoFillBackground(!def.transparent);
  if (def.border) label->setFrameShape(QFrame::Box);
  add(w, def.name, ControlKind::kLabel, label);
  return true;
}

bool define_status_bar(std::string_view window, std::string_view bar_name,
                       std::string_view item_name, std::string_view item_text) {
  detail::Window* w = window_for_new(window, bar_name);
  // Both names are checked before anything is created. Neither is registered yet, so the registry
  // cannot see a clash between the two, as with "bar1" given for both; same_name() catches that.
  if (!w || !window_for_new(window, item_name) || detail::same_name(bar_name, item_name)) {
    return false;
  }
  auto* bar = new QStatusBar;
  bar->setSizeGripEnabled(false);
  auto* item = new detail::StatusItem;
  item->setTextFormat(Qt::PlainText);
  item->set_message(from_cp1256(item_text));
  // Both widgets are made without a parent. addWidget() hands the item to the bar, and
  // setStatusBar() hands the bar to the window, which then owns them. Stretch 1 lets the item take
  // the free width.
  bar->addWidget(item, 1);
  w->widget->setStatusBar(bar);
  add(w, bar_name, ControlKind::kStatusBar, bar);
  add(w, item_name, ControlKind::kStatusItem, item);
  return true;
}

std::optional<std::string> value(std::string_view window, std::string_view control) {
  detail::EditBox* box = edit_box(window, control);
  if (!box) return std::nullopt;
  return box->value();
}

bool set_value(std::string_view window, std::string_view control, std::string_view bytes) {
  detail::EditBox* box = edit_box(window, control);
  if (!box) return false;
  box->set_value(bytes);
  return true;
}

std::optional<std::string> caption(std::string_view window, std::string_view control) {
  detail::Control* c = registry().control(window, control);
  if (!c || !c->widget) return std::nullopt;
  QString text;
  // Tried before the QLabel test so that a status item answers with message(), the counterpart of
  // the set_message() used when it is defined or changed.
  if (auto* item = dynamic_cast<detail::StatusItem*>(c->widget.data())) {
    text = item->message();
  } else if (auto* label = qobject_cast<QLabel*>(c->widget.data())) {
    text = label->text();
  } else if (auto* button = qobject_cast<QPushButton*>(c->widget.data())) {
    text = button->text();
  } else {
    // Edit boxes and the status bar itself end up here; an edit box's text is read with value().
    return std::nullopt;
  }
  return detail::to_cp1256(text);
}

bool set_caption(std::string_view window, std::string_view control, std::string_view bytes) {
  detail::Control* c = registry().control(window, control);
  if (!c || !c->widget) return false;
  if (auto* item = dynamic_cast<detail::StatusItem*>(c->widget.data())) {
    item->set_message(from_cp1256(bytes));
  } else if (auto* label = qobject_cast<QLabel*>(c->widget.data())) {
    label->setText(from_cp1256(bytes));
    // The accessible name is a separate copy made at definition, so it has to be renewed with the
    // text or a screen reader would go on saying the old caption.
    label->setAccessibleName(label->text());
  } else if (auto* button = qobject_cast<QPushButton*>(c->widget.data())) {
    button->setText(from_cp1256(bytes));
    button->setAccessibleName(button->text());
  } else {
    return false;
  }
  return true;
}

bool control_defined(std::string_view window, std::string_view control) {
  // Asks for the registry entry alone; unlike caption(), it does not check that the widget still
  // exists.
  return registry().control(window, control) != nullptr;
}

std::vector<std::string> control_names(std::string_view window) {
  std::vector<std::string> names;
  if (detail::Window* w = registry().window(window)) {
    for (const detail::Control& c : w->controls) names.push_back(c.name);
  }
  return names;
}

}  // namespace zb::gui
