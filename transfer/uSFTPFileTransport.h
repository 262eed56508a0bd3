// The file transport over SFTP: TSFTPTransport's requests (a large upload over several
// connections at once) as the delivery uses them, with the host-key check against the
// key storage and the log lines of the SFTP client.
#pragma once

#include "transfer/uFileTransport.h"

#include <memory>

class TSFTPTransport;

class TSFTPFileTransport : public IFileTransport {
public:
  explicit TSFTPFileTransport(const TFileTransportOptions& options);
  ~TSFTPFileTransport() override;  // closes an open connection, without events
  TSFTPFileTransport(const TSFTPFileTransport&) = delete;
  TSFTPFileTransport& operator=(const TSFTPFileTransport&) = delete;

  QString Protocol() const override { return QStringLiteral("SFTP"); }
  QString Description() const override { return QStringLiteral("SFTP"); }
  TTrustReport Trust() const override;
  TFileTransportEvents& Events() override { return FEvents; }
  const TFileTransportOptions& Options() const override { return FOptions; }
  void SetOptions(const TFileTransportOptions& options) override { FOptions = options; }

  // The host key is checked against the key storage folder (KeyFolder): pinned, known, or
  // put to ConfirmHostKey unless Unattended; without a folder nothing is trusted.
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

  QString TransferType() const override { return QStringLiteral("UNKNOWN"); }
  void SetTransferType(const QString&) override {}
  bool MoveReplaces() const override { return false; }
  QString PathFromFolder(const QString&, const QString& path) const override { return path; }

  QString StagingFailure(const QString& localFilename, const QString& remotePath, const QString& reason) const override;
  void ListDownloads(const QString& folder, bool detailed, const QString& pattern,
                     const std::function<bool(const QString&)>& match,
                     const std::function<void(const QString&)>& onFile) override;
  bool UploadInBatch(const QString& localFilename, const QString& folder, const QString& stagedName,
                     const TBatchUploadHooks& hooks) override;

private:
  void Reconnect(const QString& folder);
  void UploadWithRetry(const QString& localFilename, const QString& folder, const QString& name);
  void Log(const QString& text) const;

  std::unique_ptr<TSFTPTransport> FSFTP;
  TFileTransportOptions FOptions;
  TFileTransportEvents FEvents;
};
