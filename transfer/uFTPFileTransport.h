// The file transport over FTP (optionally with explicit TLS): TFTPTransport's commands as
// the delivery uses them, with the warnings and log lines of the FTP client.
#pragma once

#include "transfer/uFileTransport.h"

#include <memory>

class TFTPTransport;

class TFTPFileTransport : public IFileTransport {
public:
  explicit TFTPFileTransport(const TFileTransportOptions& options);
  ~TFTPFileTransport() override;  // closes an open connection, without events
  TFTPFileTransport(const TFTPFileTransport&) = delete;
  TFTPFileTransport& operator=(const TFTPFileTransport&) = delete;

  QString Protocol() const override { return QStringLiteral("FTP"); }
  QString Description() const override;
  TTrustReport Trust() const override;
  TFileTransportEvents& Events() override { return FEvents; }
  const TFileTransportOptions& Options() const override { return FOptions; }
  void SetOptions(const TFileTransportOptions& options) override { FOptions = options; }

  // Without TLS the first connect of this transport raises OnWarning: the password and
  // the files travel in clear text.
  void Connect() override;
  void Disconnect() override;
  bool Connected() const override;

  void VerifyFolder(const QString& folder) override;
  void Upload(const QString& localFilename, const QString& folder, const QString& name) override;
  void Move(const QString& from, const QString& to) override;
  bool Exists(const QString& folder, const QString& name) override;
  void Remove(const QString& path) override;
  void List(const QString& folder, const std::function<void(const TRemoteEntry&)>& onEntry) override;
  void Download(const QString& folder, const QString& name, const QString& localFilename, bool overwrite) override;

  QString TransferType() const override;
  void SetTransferType(const QString& value) override;
  bool MoveReplaces() const override { return true; }
  QString PathFromFolder(const QString& folder, const QString& path) const override;

  QString StagingFailure(const QString& localFilename, const QString& remotePath, const QString& reason) const override;
  void ListDownloads(const QString& folder, bool detailed, const QString& pattern,
                     const std::function<bool(const QString&)>& match,
                     const std::function<void(const QString&)>& onFile) override;
  bool UploadInBatch(const QString& localFilename, const QString& folder, const QString& stagedName,
                     const TBatchUploadHooks& hooks) override;

private:
  void LogTLSVersion();
  void Enter(const QString& folder);
  void Reconnect(const QString& folder);
  void Log(const QString& text) const;
  void BeforeChangeDirectory(const QString& folder) const;

  std::unique_ptr<TFTPTransport> FFTP;
  TFileTransportOptions FOptions;
  TFileTransportEvents FEvents;
  bool FPlainFTPWarned = false;
  bool FTLSVersionLogged = false;  // the TLS version held for FTPS, told once per transport
};
