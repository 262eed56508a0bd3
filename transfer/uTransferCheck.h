// The checks of the file server settings, shared by "quayhost --check" and the FTP page's
// Test button: the settings themselves, then connect, TLS certificate or host key, login,
// and a probe file through the temporary folder into the upload folder, one step after
// the other. Nothing stays on the server and no settings file is written.
#pragma once

#include "transfer/uFileTransport.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TFTPSettings;

// Raises Exception with a reason an administrator can act on when the settings cannot
// work (no host, a port out of range, key login without a key file).
void CheckTransferSettings(const TFTPSettings& settings);
// The proxy part of CheckTransferSettings: an unknown ProxyType, a proxy without host,
// a port out of range, or active FTP through a proxy.
void CheckProxySettings(const TFTPSettings& settings);

// One step's outcome.
struct TTransferCheckStep {
  // "Settings", "Connect" (or "Proxy" where one is set), "TLS certificate", "Host key",
  // "Login", "Temporary folder", "Upload folder"
  QString Name;
  bool Ok = false;
  QString Detail;  // what was found, or the reason; never a password
};

class TTransferCheck {
public:
  // Takes the settings' values now (the settings object may go); keyFolder holds the
  // SSH keys and known hosts.
  TTransferCheck(const TFTPSettings& settings, const QString& keyFolder);
  ~TTransferCheck();
  TTransferCheck(const TTransferCheck&) = delete;
  TTransferCheck& operator=(const TTransferCheck&) = delete;

  // An unknown SFTP host key is put to ask (as a run from the window does); without it
  // the key is refused, as an unattended run refuses it.
  void SetHostKeyQuestion(THostKeyQuestionEvent ask);

  // Runs the steps in order, reporting each as it ends, and stops at the first failure
  // or after Cancel. True when every step passed. Never raises. Runs on any one thread.
  bool Run(const std::function<void(const TTransferCheckStep&)>& onStep);
  // From any thread: no further step starts; a connect under way gives up at once, a
  // server operation under way ends within its time limit.
  void Cancel() { FCanceled = true; }
  bool Canceled() const { return FCanceled; }

  // After a passed Run: "logged in to host:port as user; temporary and upload folders
  // writable". After a failed one: "<step>: <reason>".
  const QString& Summary() const { return FSummary; }

private:
  bool Step(const QString& name, const std::function<QString()>& check,
            const std::function<void(const TTransferCheckStep&)>& onStep);
  QString ConnectTcp();
  QString ConnectThroughProxy();
  bool LogIn(const std::function<void(const TTransferCheckStep&)>& onStep);
  bool SendProbe(const std::function<void(const TTransferCheckStep&)>& onStep);

  std::unique_ptr<IFileTransport> FTransport;
  QString FSettingsProblem;  // CheckTransferSettings' reason, empty when none
  QString FHost;
  int FPort = 0;
  QString FUser;
  QString FTempPath;
  QString FUploadPath;
  TTransferProxy FProxy;
  std::atomic<bool> FCanceled{false};
  QString FSummary;
};
