// The "Logging" configuration page: the log folder, whether detail (debug) messages are
// written, how many log files remain per tag and how large one may grow.
#pragma once

#include "framework/uIntegrationConfigPage.h"
#include "framework/uLogSettings.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class TfrmLoggerConfigPlugin : public TIntegrationConfigPage {
  Q_OBJECT

public:
  TfrmLoggerConfigPlugin();
  ~TfrmLoggerConfigPlugin() override;

  // Slider steps: files in tens, size in 200 kilobytes.
  static constexpr int kFilesStep = 10;
  static constexpr int kSizeStep = 200;

  // The controls, for the tests.
  QLineEdit* edtLogPath() const { return FedtLogPath; }
  QPushButton* btnBrowseLogPath() const { return FbtnBrowseLogPath; }
  QCheckBox* swDetailMessages() const { return FswDetailMessages; }
  QSlider* trkOldFiles() const { return FtrkOldFiles; }
  QLabel* lblOldFiles() const { return FlblOldFiles; }
  QSlider* trkMaxFileSize() const { return FtrkMaxFileSize; }
  QLabel* lblMaxFileSize() const { return FlblMaxFileSize; }

protected:
  QString ConfigCaptionText() const override { return QStringLiteral("Logging"); }
  void DoLoad() override;
  void DoSave() override;

private:
  void CreateControls();
  void BrowseLogPath();
  void DetailSwitchChanged(bool on);
  void OldFilesChanged(int position);
  void MaxFileSizeChanged(int position);

  std::unique_ptr<TLogSettings> FConfigSettings;
  bool FSettingControls = false;

  QLineEdit* FedtLogPath = nullptr;
  QPushButton* FbtnBrowseLogPath = nullptr;
  QCheckBox* FswDetailMessages = nullptr;
  QSlider* FtrkOldFiles = nullptr;
  QLabel* FlblOldFiles = nullptr;
  QSlider* FtrkMaxFileSize = nullptr;
  QLabel* FlblMaxFileSize = nullptr;
};
