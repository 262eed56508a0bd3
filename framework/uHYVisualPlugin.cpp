// The visual plug-in base of the framework: a widget the host embeds or shows.
#include "framework/uHYVisualPlugin.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QtDebug>

// ---- THYVisualPlugin

THYVisualPlugin::THYVisualPlugin() : QWidget(nullptr) {}

THYVisualPlugin::~THYVisualPlugin() = default;

std::vector<TGUID> THYVisualPlugin::ImplementedInterfaces() {
  return {IInterface::IID, IHYVisualPlugin::IID, IErrorText::IID};
}

HRESULT THYVisualPlugin::QueryInterface(const TGUID& iid, void** object) noexcept {
  return AnswerQuery(FindInterface(iid), object);
}

void* THYVisualPlugin::FindInterface(const TGUID& iid) {
  if (iid == IInterface::IID || iid == IHYVisualPlugin::IID) return static_cast<IHYVisualPlugin*>(this);
  if (iid == IErrorText::IID) return static_cast<IErrorText*>(this);
  return nullptr;
}

HRESULT THYVisualPlugin::GetVisible(bool* visible) noexcept {
  if (!visible) return E_POINTER;
  *visible = isVisible();
  return S_OK;
}

HRESULT THYVisualPlugin::SetVisible(bool visible) noexcept {
  return Guard([&] { setVisible(visible); });
}

HRESULT THYVisualPlugin::ShowParented(void* parentWidget) noexcept {
  if (!parentWidget) return E_POINTER;
  return Guard([&] {
    auto* parent = static_cast<QWidget*>(parentWidget);
    setParent(parent);
    QLayout* layout = parent->layout();
    if (!layout) {
      layout = new QVBoxLayout(parent);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    if (layout->indexOf(this) < 0) layout->addWidget(this);
    show();
  });
}

HRESULT THYVisualPlugin::ShowWindowed() noexcept {
  return Guard([&] {
    if (parentWidget()) setParent(nullptr, Qt::Window);
    show();
  });
}

HRESULT THYVisualPlugin::Hide() noexcept {
  return Guard([&] { hide(); });
}

HRESULT THYVisualPlugin::Show() noexcept {
  return Guard([&] { show(); });
}

void THYVisualPlugin::PluginFinalizing() { OnDestroy(); }

void THYVisualPlugin::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A Qt event handler must not let an exception out; the page's own error is reported
  // where the page acts on it (Load/Save), so a failing OnShow only leaves a warning.
  try {
    OnShow();
  } catch (const std::exception& error) {
    qWarning("Plug-in page could not prepare itself for showing: %s", error.what());
  }
}
