/*
 * Turns the "FTP" settings into connection options and builds the transport those options name.
 * Only the listed fields come from the settings; timeouts, BlockSize, Unattended, ConfirmHostKey
 * and UploadMode keep their defaults, so a caller must set them itself. No connection is made
 * here.
 */
#include "transfer/uFileTransportFactory.h"

#include "framework/uPlatform.h"
#include "transfer/uFTPFileTransport.h"
#include "transfer/uFTPSettings.h"
#include "transfer/uSFTPFileTransport.h"

TFileTransportOptions FileTransportOptions(const TFTPSettings& s, const QString& keyFolder) {
  TFileTransportOptions options;
  options.Host = s.HostName();
  options.Port = s.Port();
  options.Username = s.UserName();
  // A credential handed over by the service manager is used whenever it holds a value; the
  // settings' password is only the fallback.
  options.Password = Platform::serviceCredential(Platform::kFtpPasswordCredential).value_or(s.Password());
  options.UseSFTP = s.UseSFTP();
  options.PassiveFTP = s.PassiveMode();
  options.UseTLS = s.UseTLS();
  options.TLSCertificateFingerprint = s.TLSCertificateFingerprint();
  options.KeyFolder = keyFolder;
  options.KeyCipher = s.FileStoreEncryptionAlgorithm();
  options.KeyPassword = s.FileStoreEncryptionPassword();
  options.HostKeyFingerprint = s.HostKeyFingerprint();
  options.Proxy = s.Proxy();
  return options;
}

// UseSFTP alone decides the protocol.
std::unique_ptr<IFileTransport> CreateFileTransport(const TFileTransportOptions& options) {
  if (options.UseSFTP) return std::make_unique<TSFTPFileTransport>(options);
  return std::make_unique<TFTPFileTransport>(options);
}
