// The log settings, kept in the "Logging" section of the application's INI file: the
// host's logger reads them and the logging configuration page (a module) edits them, so
// they live in the framework, which both may include.
#pragma once

#include "framework/uConfigIniPersist.h"

class TLogSettings : public TIniPersistConfigSettings {
public:
  // An empty section means "Logging".
  explicit TLogSettings(const QString& ASection = QString());

  const TIniClassDecl& IniDeclaration() const override;

  const QString& CustomLogFolder() const { return FCustomLogFolder; }
  void SetCustomLogFolder(const QString& value) { FCustomLogFolder = value; }
  bool DebugInfo() const { return FDebugInfo; }
  void SetDebugInfo(bool value) { FDebugInfo = value; }
  // Stored only; nothing acts on it.
  bool CodeSiteDebugging() const { return FCodeSiteDebugging; }
  void SetCodeSiteDebugging(bool value) { FCodeSiteDebugging = value; }
  int OldFilesToKeep() const { return FOldFilesToKeep; }
  void SetOldFilesToKeep(int value) { FOldFilesToKeep = value; }
  // Kilobytes (1024 bytes) beyond which a log file is rotated.
  int MaxFileSize() const { return FMaxFileSize; }
  void SetMaxFileSize(int value) { FMaxFileSize = value; }

  // CustomLogFolder when set, else "log" under AppDataPath. Never stored.
  QString LogFolder() const;

private:
  QString FCustomLogFolder;
  bool FDebugInfo = false;
  bool FCodeSiteDebugging = false;
  int FOldFilesToKeep = 10;
  int FMaxFileSize = 1000;
};
