/*
 * Keeps a vertical stack of bold heading labels and button boxes, one pair per category, ahead of
 * a closing stretch in the bar's layout. Each box stores its caption as a dynamic property, and
 * lookups find a category by walking the layout for that property. Each button is a tool button
 * driven by its action. The bar filters every button's events, so a press on a button or on the
 * bar itself records the point in the bar's coordinates and emits pressed.
 */
#include "host/uCategoryButtonBar.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

// The stretch added here stays the last layout item, because categories are inserted before it and
// so pile up at the top.
TCategoryButtonBar::TCategoryButtonBar(QWidget* parent) : QWidget(parent), FLayout(new QVBoxLayout(this)) {
  FLayout->setContentsMargins(2, 2, 2, 2);
  FLayout->setSpacing(2);
  FLayout->addStretch(1);
}

void TCategoryButtonBar::AddCategory(const QString& caption) {
  // A caption that is already present is ignored, so adding it twice creates no duplicate heading.
  if (CategoryBox(caption)) return;
  auto* heading = new QLabel(caption, this);
  heading->setObjectName(QStringLiteral("heading_") + caption);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  heading->setContentsMargins(4, 6, 4, 2);
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("category_") + caption);
  box->setProperty("categoryCaption", caption);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  boxLayout->setSpacing(1);
  // Before the closing stretch.
  FLayout->insertWidget(FLayout->count() - 1, heading);
  // After the heading is inserted, count() is one higher, so the box lands after the heading and
  // still before the stretch.
  FLayout->insertWidget(FLayout->count() - 1, box);
}

QToolButton* TCategoryButtonBar::AddButton(const QString& category, QAction* action) {
  AddCategory(category);
  QWidget* box = CategoryBox(category);
  auto* button = new QToolButton(box);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button->setAutoRaise(true);
  button->setIconSize(QSize(32, 32));
  // A press on a button never reaches the bar's mousePressEvent, so the filter is how those
  // presses get recorded.
  button->installEventFilter(this);
  box->layout()->addWidget(button);
  return button;
}

void TCategoryButtonBar::RemoveButtons(const QString& category) {
  // Buttons returns a separate list, so deleting a button, which takes it out of the box layout,
  // does not disturb the loop. The heading and the box remain.
  for (QToolButton* button : Buttons(category)) delete button;
}

QList<QToolButton*> TCategoryButtonBar::Buttons(const QString& category) const {
  QList<QToolButton*> buttons;
  QWidget* box = CategoryBox(category);
  if (!box) return buttons;
  for (int i = 0; i < box->layout()->count(); ++i)
    if (auto* button = qobject_cast<QToolButton*>(box->layout()->itemAt(i)->widget())) buttons.append(button);
  return buttons;
}

QStringList TCategoryButtonBar::Categories() const {
  QStringList captions;
  for (int i = 0; i < FLayout->count(); ++i)
    if (QWidget* widget = FLayout->itemAt(i)->widget(); widget && widget->property("categoryCaption").isValid())
      captions.append(widget->property("categoryCaption").toString());
  return captions;
}

QWidget* TCategoryButtonBar::CategoryBox(const QString& category) const {
  for (int i = 0; i < FLayout->count(); ++i)
    if (QWidget* widget = FLayout->itemAt(i)->widget();
        widget && widget->property("categoryCaption").toString() == category)
      return widget;
  return nullptr;
}

bool TCategoryButtonBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (widget) {
      // Converts the press from the button's own coordinates to the bar's. This works because each
      // button sits in a box that is a child of the bar.
      FLastPress = widget->mapTo(this, mouse->position().toPoint());
      emit pressed(FLastPress);
    }
  }
  // The base result is returned, so the press still reaches the button and its action triggers.
  return QWidget::eventFilter(watched, event);
}

void TCategoryButtonBar::mousePressEvent(QMouseEvent* event) {
  FLastPress = event->position().toPoint();
  emit pressed(FLastPress);
  QWidget::mousePressEvent(event);
}
