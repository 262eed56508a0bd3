// The local record of one export file's way onto the server, "<file>.delivering" beside
// it: written before the move into the upload folder, marked once the move is done, and
// removed once the file is archived. A later run reads it to archive a file that went out
// without sending it again.
#pragma once

#include <QString>

class TDeliveryRecord {
public:
  enum class TState {
    drNone,       // no record: the file was never moved into the upload folder
    drMoving,     // the move was under way: the server knows whether it happened
    drDelivered,  // the move happened
  };

  // The record of an export file (the file's full local path).
  explicit TDeliveryRecord(const QString& exportFile);

  static const QString& Suffix();
  const QString& FileName() const { return FFileName; }

  // What the record says. A record written before the mark existed holds the file's name
  // alone and says drMoving, as does one that cannot be read: the server is then asked.
  TState Read() const;
  // Before the move. Throws Exception when the record cannot be written to disk.
  void WriteMoving() const;
  // After the move to RemotePath, in one step (written beside it, then renamed), so that a
  // run killed meanwhile leaves either record whole. Throws Exception when it cannot.
  void MarkDelivered(const QString& remotePath) const;
  // Removes the record; true when none is left.
  bool Remove() const;

private:
  void Write(const QByteArray& text, bool replace) const;

  QString FExportFile;
  QString FFileName;
};
