// A vertical bar of action buttons grouped under category headings (the window's button
// bars). Categories are always expanded; the bar remembers where it was last pressed.
#pragma once

#include <QPoint>
#include <QWidget>

class QAction;
class QToolButton;
class QVBoxLayout;

class TCategoryButtonBar : public QWidget {
  Q_OBJECT

public:
  explicit TCategoryButtonBar(QWidget* parent = nullptr);

  void AddCategory(const QString& caption);
  // Appends a button for the action at the end of the category (created when missing).
  QToolButton* AddButton(const QString& category, QAction* action);
  void RemoveButtons(const QString& category);
  // The buttons of a category in order.
  QList<QToolButton*> Buttons(const QString& category) const;
  QStringList Categories() const;

  // Where the last mouse press on the bar or one of its buttons happened, in the bar's
  // coordinates.
  QPoint LastPressPoint() const { return FLastPress; }

signals:
  void pressed(QPoint point);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  QWidget* CategoryBox(const QString& category) const;

  QVBoxLayout* FLayout;
  QPoint FLastPress;
};
