// The logging page: controls, load and save of the "Logging" section.
#include "modules/logconfig/ufrmLoggerConfigPlugin.h"

#include "framework/uConfigPageControls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ConfigPage;

namespace {

// The checkbox caption shows its current state rather than a fixed label: checked reads Include,
// unchecked reads Suppress.
const QString kInclude = QStringLiteral("Include");
const QString kSuppress = QStringLiteral("Suppress");

// Every key press and page step moves the slider by one notch, with a tick at each position.
// Callers multiply the position by a step constant to get the stored value.
QSlider* TrackBar(int minimum, int maximum, const QString& name, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(name);
  slider->setRange(minimum, maximum);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  return slider;
}

}  // namespace

TfrmLoggerConfigPlugin::TfrmLoggerConfigPlugin() {
  setObjectName(QStringLiteral("frmLoggerConfigPlugin"));
  TIntegrationConfigPage::ApplyPageFont(this);
  setMinimumSize(550, 320);
  // The path box exists only after CreateControls. It has just been made and is still empty, so
  // the hint is set here.
  CreateControls();
  // Create handler: the program's own "Log" folder as the hint of an empty path box.
  if (FedtLogPath->text().isEmpty())
    FedtLogPath->setPlaceholderText(
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/Log")));
  // The settings object exists only from this point, so DoLoad and DoSave must not run before the
  // constructor ends.
  FConfigSettings = std::make_unique<TLogSettings>();
  ForwardPathsTo(FConfigSettings.get());
  FSettingControls = false;
}

TfrmLoggerConfigPlugin::~TfrmLoggerConfigPlugin() = default;

void TfrmLoggerConfigPlugin::CreateControls() {
  auto* group = new QGroupBox(QStringLiteral("Log File Settings"), this);
  group->setObjectName(QStringLiteral("grpLogFileSettings"));
  auto* grid = new QGridLayout(group);
  // Column 1 stretches, so the path box and the sliders take up the spare width.
  grid->setColumnStretch(1, 1);

  auto* lblPath = new QLabel(QStringLiteral("&Logging Path:"), group);
  FedtLogPath = new QLineEdit(group);
  FedtLogPath->setObjectName(QStringLiteral("edtLogPath"));
  lblPath->setBuddy(FedtLogPath);
  // The button shows only an icon; its tooltip gives its meaning.
  FbtnBrowseLogPath = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString(), group);
  FbtnBrowseLogPath->setObjectName(QStringLiteral("btnBrowseLogPath"));
  FbtnBrowseLogPath->setToolTip(QStringLiteral("Override the folder for application logging."));
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(FedtLogPath, 1);
  pathRow->addWidget(FbtnBrowseLogPath);
  grid->addWidget(lblPath, 0, 0);
  grid->addLayout(pathRow, 0, 1, 1, 2);
  grid->addWidget(hintLabel(QStringLiteral("Where log files will be stored."), group), 1, 1, 1, 2);

  auto* lblDetail = new QLabel(QStringLiteral("Detail Messages:"), group);
  FswDetailMessages = new QCheckBox(kSuppress, group);
  FswDetailMessages->setObjectName(QStringLiteral("swDetailMessages"));
  lblDetail->setBuddy(FswDetailMessages);
  grid->addWidget(lblDetail, 2, 0);
  grid->addWidget(FswDetailMessages, 2, 1, 1, 2);
  grid->addWidget(
      hintLabel(QStringLiteral("Additional details in the log for verification or trouble-shooting."), group), 3, 1, 1,
      2);

  grid->setRowMinimumHeight(4, 8);
  auto* lblFiles = new QLabel(QStringLiteral("Maximum number of old log files to keep:"), group);
  // There are eleven positions from 0 to 10. The label next to the slider shows the position times
  // kFilesStep, not the position itself.
  FtrkOldFiles = TrackBar(0, 10, QStringLiteral("trkOldFiles"), group);
  lblFiles->setBuddy(FtrkOldFiles);
  FlblOldFiles = new QLabel(group);
  FlblOldFiles->setObjectName(QStringLiteral("lblOldFiles"));
  grid->addWidget(lblFiles, 5, 0, 1, 3);
  grid->addWidget(FtrkOldFiles, 6, 0, 1, 2);
  grid->addWidget(FlblOldFiles, 6, 2);

  grid->setRowMinimumHeight(7, 8);
  auto* lblSize = new QLabel(
      QStringLiteral("Maximum size of each log file in KB  (1000 kilobytes is roughtly 1 megabyte):"), group);
  lblSize->setWordWrap(true);
  // The size slider starts at 1, so the maximum file size can never be set to zero.
  FtrkMaxFileSize = TrackBar(1, 20, QStringLiteral("trkMaxFileSize"), group);
  lblSize->setBuddy(FtrkMaxFileSize);
  FlblMaxFileSize = new QLabel(group);
  FlblMaxFileSize->setObjectName(QStringLiteral("lblMaxFileSize"));
  // Room for the widest value, so the slider does not jump while it moves.
  FlblMaxFileSize->setMinimumWidth(FlblMaxFileSize->fontMetrics().horizontalAdvance(QStringLiteral("4000 K bytes")) +
                                   4);
  grid->addWidget(lblSize, 8, 0, 1, 3);
  grid->addWidget(FtrkMaxFileSize, 9, 0, 1, 2);
  grid->addWidget(FlblMaxFileSize, 9, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the host frames every page
  layout->addWidget(group);
  layout->addStretch(1);

  // The tab order follows the grid from top to bottom.
  setTabOrder(FedtLogPath, FbtnBrowseLogPath);
  setTabOrder(FbtnBrowseLogPath, FswDetailMessages);
  setTabOrder(FswDetailMessages, FtrkOldFiles);
  setTabOrder(FtrkOldFiles, FtrkMaxFileSize);

  connect(FbtnBrowseLogPath, &QPushButton::clicked, this, &TfrmLoggerConfigPlugin::BrowseLogPath);
  connect(FswDetailMessages, &QCheckBox::toggled, this, &TfrmLoggerConfigPlugin::DetailSwitchChanged);
  connect(FtrkOldFiles, &QSlider::valueChanged, this, &TfrmLoggerConfigPlugin::OldFilesChanged);
  connect(FtrkMaxFileSize, &QSlider::valueChanged, this, &TfrmLoggerConfigPlugin::MaxFileSizeChanged);
  // valueChanged does not fire for the starting value, so both labels are filled once by hand
  // here.
  OldFilesChanged(FtrkOldFiles->value());
  MaxFileSizeChanged(FtrkMaxFileSize->value());
}

void TfrmLoggerConfigPlugin::DoLoad() {
  // FSettingControls stays true while the controls are filled from the settings. The catch resets
  // it before rethrowing, so a failed load never leaves the page marked as loading.
  FSettingControls = true;
  try {
    FConfigSettings->Load();
    FedtLogPath->setText(FConfigSettings->LogFolder());
    FswDetailMessages->setChecked(FConfigSettings->DebugInfo());
    // setChecked emits toggled only on a change, so the caption is also set directly for when the
    // value is unchanged.
    DetailSwitchChanged(FswDetailMessages->isChecked());
    // This flag is cleared on every load and on every save, so the page never leaves it on.
    FConfigSettings->SetCodeSiteDebugging(false);
    // QSlider keeps the position inside its range (15 files show as 10, 100 KB as 200).
    FtrkOldFiles->setValue(FConfigSettings->OldFilesToKeep() / kFilesStep);
    FtrkMaxFileSize->setValue(FConfigSettings->MaxFileSize() / kSizeStep);
  } catch (...) {
    FSettingControls = false;
    throw;
  }
  FSettingControls = false;
}

void TfrmLoggerConfigPlugin::DoSave() {
  // An untouched folder stays as it was, so the default is never stored as a custom one;
  // an emptied box returns to the default.
  if (FedtLogPath->text().compare(FConfigSettings->LogFolder(), Qt::CaseInsensitive) != 0)
    FConfigSettings->SetCustomLogFolder(FedtLogPath->text());
  FConfigSettings->SetDebugInfo(FswDetailMessages->isChecked());
  FConfigSettings->SetCodeSiteDebugging(false);
  FConfigSettings->SetOldFilesToKeep(FtrkOldFiles->value() * kFilesStep);
  FConfigSettings->SetMaxFileSize(FtrkMaxFileSize->value() * kSizeStep);
  // Save runs once, after every setter has run.
  FConfigSettings->Save();
}

void TfrmLoggerConfigPlugin::BrowseLogPath() {
  QFileDialog dialog(this, QStringLiteral("Override the folder for application logging."));
  dialog.setObjectName(QStringLiteral("dlgBrowseLogPath"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The dialog opens in the folder from the box when there is one; otherwise it opens at its own
  // default.
  if (!FedtLogPath->text().isEmpty()) dialog.setDirectory(FedtLogPath->text());
  // The folder is chosen here, not made: no new-folder button where the dialog has one.
  if (auto* newFolder = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"))) newFolder->hide();
  // If the dialog is canceled or nothing is selected, the box keeps its text.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  FedtLogPath->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TfrmLoggerConfigPlugin::DetailSwitchChanged(bool on) { FswDetailMessages->setText(on ? kInclude : kSuppress); }

// The label shows the value that will be stored, which is the position times the step.
void TfrmLoggerConfigPlugin::OldFilesChanged(int position) {
  FlblOldFiles->setText(QString::asprintf("%d", position * kFilesStep));
}

// For example, position 3 reads as 3 × kSizeStep followed by "K bytes", the same value DoSave
// stores.
void TfrmLoggerConfigPlugin::MaxFileSizeChanged(int position) {
  FlblMaxFileSize->setText(QString::asprintf("%d K bytes", position * kSizeStep));
}
