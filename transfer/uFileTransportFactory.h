// The one place that picks FTP or SFTP: the options of a connection from the "FTP"
// settings, and the transport they name.
#pragma once

#include "transfer/uFileTransport.h"

#include <memory>

class TFTPSettings;

// The connection the settings describe; keys and known hosts live in keyFolder. A password
// the service manager hands over (see Platform::serviceCredential) wins over the file's.
TFileTransportOptions FileTransportOptions(const TFTPSettings& settings, const QString& keyFolder);

// TSFTPFileTransport when the options say UseSFTP, else TFTPFileTransport; not connected.
std::unique_ptr<IFileTransport> CreateFileTransport(const TFileTransportOptions& options);
