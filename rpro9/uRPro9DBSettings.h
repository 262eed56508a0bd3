// The Retail Pro 9 database settings: where the store's database is, the reporting user,
// the subsidiary and store numbers and the ECM group, kept in the section "RetailPro9DB".
#pragma once

#include "framework/uConfigBaseIni.h"

// Hand-written settings: every key is read and written explicitly, Booleans as "1"/"0".
// "Driver", "Database", "OracleUsername", "OraclePassword", "ConnectTimeout",
// "QueryTimeout" and "ShowECMSettings" are read but never written, so a file saved by the
// configuration page keeps what an administrator set there by hand.
class TRPro9DBSettings : public TCustomConfigSettings {
public:
  // An empty section means "RetailPro9DB".
  explicit TRPro9DBSettings(const QString& ASection = QString());

  QString ClassName() const override { return QStringLiteral("TRPro9DBSettings"); }

  // The Retail Pro 9 database is always the local service "RPROODS": these two read fixed
  // values while Save writes back whatever was loaded or assigned.
  bool OracleIsLocal() const { return true; }
  void SetOracleIsLocal(bool value) { FOracleIsLocal = value; }
  QString OracleHost() const { return QStringLiteral("RPROODS"); }
  void SetOracleHost(const QString& value) { FOracleHost = value; }
  // The stored values behind the fixed readings.
  bool StoredOracleIsLocal() const { return FOracleIsLocal; }
  const QString& StoredOracleHost() const { return FOracleHost; }

  int OraclePort() const { return FOraclePort; }
  void SetOraclePort(int value) { FOraclePort = value; }
  const QString& OracleUsername() const { return FOracleUsername; }
  void SetOracleUsername(const QString& value) { FOracleUsername = value; }
  // Never log or show this value.
  const QString& OraclePassword() const { return FOraclePassword; }
  void SetOraclePassword(const QString& value) { FOraclePassword = value; }
  int SBSNum() const { return FSBSNum; }
  void SetSBSNum(int value) { FSBSNum = value; }
  int StoreNum() const { return FStoreNum; }
  void SetStoreNum(int value) { FStoreNum = value; }

  bool ECMProcessIn() const { return FECMProcessIn; }
  void SetECMProcessIn(bool value) { FECMProcessIn = value; }
  const QString& ECMAppPath() const { return FECMAppPath; }
  void SetECMAppPath(const QString& value) { FECMAppPath = value; }
  const QString& ECMImportPath() const { return FECMImportPath; }
  void SetECMImportPath(const QString& value) { FECMImportPath = value; }
  const QString& ECMArchivePath() const { return FECMArchivePath; }
  void SetECMArchivePath(const QString& value) { FECMArchivePath = value; }
  const QString& ECMUsername() const { return FECMUsername; }
  void SetECMUsername(const QString& value) { FECMUsername = value; }
  const QString& ECMPassword() const { return FECMPassword; }
  void SetECMPassword(const QString& value) { FECMPassword = value; }
  const QString& ECMStationID() const { return FECMStationID; }
  void SetECMStationID(const QString& value) { FECMStationID = value; }
  bool ShowECMGroup() const { return FShowECMGroup; }
  void SetShowECMGroup(bool value) { FShowECMGroup = value; }

  // Which database the connection goes to: "Oracle" (the default: the ODBC data source
  // "RPROODS"), "ODBC" (Database is a data source name or a connection string) or
  // "SQLite" (Database is the path of an SQLite file).
  const QString& Driver() const { return FDriver; }
  void SetDriver(const QString& value) { FDriver = value; }
  const QString& Database() const { return FDatabase; }
  void SetDatabase(const QString& value) { FDatabase = value; }
  // Seconds allowed for logging in and for one statement; below 1 means the default.
  int ConnectTimeout() const { return FConnectTimeout; }
  void SetConnectTimeout(int value) { FConnectTimeout = value; }
  int QueryTimeout() const { return FQueryTimeout; }
  void SetQueryTimeout(int value) { FQueryTimeout = value; }

  static constexpr int kDefaultConnectTimeout = 10;
  static constexpr int kDefaultQueryTimeout = 600;

protected:
  void LoadSettings() override;
  void SaveSettings() override;

private:
  bool FOracleIsLocal = false;
  QString FOracleHost;
  int FOraclePort = 0;
  QString FOracleUsername;
  QString FOraclePassword;
  int FSBSNum = 0;
  int FStoreNum = 0;
  bool FECMProcessIn = false;
  QString FECMAppPath;
  QString FECMImportPath;
  QString FECMArchivePath;
  QString FECMUsername;
  QString FECMPassword;
  QString FECMStationID;
  bool FShowECMGroup = false;
  QString FDriver;
  QString FDatabase;
  int FConnectTimeout = 0;
  int FQueryTimeout = 0;
};
