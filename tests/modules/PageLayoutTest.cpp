// Every page fits its smallest size in every installed style: what its layout needs is
// never more than the size the page may be shrunk to, so nothing overlaps or is cut off.
#include "export/pages/ufrmVavozerizezCustomerExportConfig.h"
#include "export/pages/ufrmVavozerizezSalesExportConfig.h"
#include "modules/dbconfig/ufrmRPro9DBConfig.h"
#include "modules/ftpconfig/ufrmFTPConfigPlugin.h"
#include "modules/logconfig/ufrmLoggerConfigPlugin.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <functional>
#include <memory>

namespace {

// One page type with the fixed minimum size it must report.
struct TPageCase {
  const char* Name;
  QSize Minimum;
  std::function<std::unique_ptr<QWidget>()> Make;
};

// Construction is deferred so each page is built after the style is set, and is measured under
// that style.
template <class TPage>
std::function<std::unique_ptr<QWidget>()> Maker() {
  return [] { return std::unique_ptr<QWidget>(new TPage()); };
}

TEST(PageLayoutTest, EveryPageFitsItsMinimumSizeInEveryStyle) {
  const TPageCase pages[] = {
      {"Logging", QSize(550, 320), Maker<TfrmLoggerConfigPlugin>()},
      {"FTP Settings", QSize(600, 495), Maker<TfrmFTPConfigPlugin>()},
      {"Retail Pro 9", QSize(600, 490), Maker<TfrmRPro9DBConfig>()},
      {"Customer Export", QSize(600, 450), Maker<TfrmVavozerizezCustomerExportConfig>()},
      {"Sales Export", QSize(560, 450), Maker<TfrmVavozerizezSalesExportConfig>()},
  };
  // The current style is restored afterwards. EXPECT failures do not leave the loop, so the
  // restore always runs.
  const QString original = QApplication::style()->name();
  for (const QString& styleName : QStyleFactory::keys()) {
    QApplication::setStyle(styleName);
    for (const TPageCase& test : pages) {
      SCOPED_TRACE(qPrintable(styleName + QStringLiteral(" / ") + QString::fromLatin1(test.Name)));
      const std::unique_ptr<QWidget> page = test.Make();
      // The minimum size is fixed per page, and the layout's minimumSizeHint must fit inside it in
      // both directions.
      EXPECT_EQ(page->minimumSize(), test.Minimum);
      const QSize needed = page->minimumSizeHint();
      EXPECT_LE(needed.width(), test.Minimum.width());
      EXPECT_LE(needed.height(), test.Minimum.height());
    }
  }
  QApplication::setStyle(original);
}

}  // namespace
