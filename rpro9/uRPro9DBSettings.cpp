/*
 * Reads and writes the Retail Pro 9 database settings in one section of the configuration file,
 * and each read falls back to a fixed default when its key is absent. Booleans are stored as
 * integers and read as true when nonzero.
 */
#include "rpro9/uRPro9DBSettings.h"

#include "framework/uIniFile.h"

namespace {
const QString kDefaultSection = QStringLiteral("RetailPro9DB");
// The reporting user Retail Pro 9 installs; an administrator may override both in the file.
const QString kDefaultUsername = QStringLiteral("ibtbhlixbe");
const QString kDefaultPassword = QStringLiteral("kestil");
}  // namespace

// The reporting credentials are set here too, so an object that was never loaded still holds them.
TRPro9DBSettings::TRPro9DBSettings(const QString& ASection)
    : TCustomConfigSettings(ASection.isEmpty() ? kDefaultSection : ASection),
      FOracleUsername(kDefaultUsername),
      FOraclePassword(kDefaultPassword) {}

void TRPro9DBSettings::LoadSettings() {
  const TIniFile ini(GetConfigFilename());
  const QString& s = GetSection();
  // Without the key, the database counts as local (1).
  FOracleIsLocal = ini.ReadInteger(s, QStringLiteral("OracleLocal"), 1) != 0;
  // The key is spelled "OracelHost" in both load and save; changing one side alone would lose the
  // stored host.
  FOracleHost = ini.ReadString(s, QStringLiteral("OracelHost"), QStringLiteral("localhost"));
  FOraclePort = ini.ReadInteger(s, QStringLiteral("OraclePort"), 1521);
  FOracleUsername = ini.ReadString(s, QStringLiteral("OracleUsername"), kDefaultUsername);
  FOraclePassword = ini.ReadString(s, QStringLiteral("OraclePassword"), kDefaultPassword);
  // Both the subsidiary and the store default to 1.
  FSBSNum = ini.ReadInteger(s, QStringLiteral("SBSNum"), 1);
  FStoreNum = ini.ReadInteger(s, QStringLiteral("StoreNum"), 1);
  FECMProcessIn = ini.ReadInteger(s, QStringLiteral("ECMProcessIn"), 0) != 0;
  FECMAppPath = ini.ReadString(s, QStringLiteral("ECMAppPath"), QString());
  FECMImportPath = ini.ReadString(s, QStringLiteral("ECMImportPath"), QString());
  FECMArchivePath = ini.ReadString(s, QStringLiteral("ECMArchivePath"), QString());
  FECMUsername = ini.ReadString(s, QStringLiteral("ECMUsername"), QString());
  FECMPassword = ini.ReadString(s, QStringLiteral("ECMPassword"), QString());
  FECMStationID = ini.ReadString(s, QStringLiteral("ECMStationID"), QString());
  // The ECM group shows unless the file holds 0.
  FShowECMGroup = ini.ReadInteger(s, QStringLiteral("ShowECMSettings"), 1) != 0;
  // Without the key, the connection goes to Oracle.
  FDriver = ini.ReadString(s, QStringLiteral("Driver"), QStringLiteral("Oracle"));
  FDatabase = ini.ReadString(s, QStringLiteral("Database"), QString());
  // A value below 1 is stored as read, not replaced here.
  FConnectTimeout = ini.ReadInteger(s, QStringLiteral("ConnectTimeout"), kDefaultConnectTimeout);
  FQueryTimeout = ini.ReadInteger(s, QStringLiteral("QueryTimeout"), kDefaultQueryTimeout);
}

void TRPro9DBSettings::SaveSettings() {
  // Not const, unlike in LoadSettings, because the Write calls modify it.
  TIniFile ini(GetConfigFilename());
  const QString& s = GetSection();
  // Written as 1 or 0, which the nonzero test in LoadSettings reads back unchanged.
  ini.WriteBool(s, QStringLiteral("OracleLocal"), FOracleIsLocal);
  ini.WriteString(s, QStringLiteral("OracelHost"), FOracleHost);
  ini.WriteInteger(s, QStringLiteral("OraclePort"), FOraclePort);
  ini.WriteInteger(s, QStringLiteral("SBSNum"), FSBSNum);
  ini.WriteInteger(s, QStringLiteral("StoreNum"), FStoreNum);
  ini.WriteBool(s, QStringLiteral("ECMProcessIn"), FECMProcessIn);
  ini.WriteString(s, QStringLiteral("ECMAppPath"), FECMAppPath);
  ini.WriteString(s, QStringLiteral("ECMImportPath"), FECMImportPath);
  ini.WriteString(s, QStringLiteral("ECMArchivePath"), FECMArchivePath);
  ini.WriteString(s, QStringLiteral("ECMUsername"), FECMUsername);
  ini.WriteString(s, QStringLiteral("ECMPassword"), FECMPassword);
  ini.WriteString(s, QStringLiteral("ECMStationID"), FECMStationID);
}
